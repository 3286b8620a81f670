#pragma once
// An assignment of a post: its due and overdue rules, due-week title and cloud record.

#include "Foundation/NSDateFormatter.h"
#include "Model/EDAssignmentDataSource.h"
#include "Model/EDCloudSyncedObject.h"
#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterial;
class EDPost;

class EDAssignment : public EDCloudSyncedObject, public EDAssignmentDataSource {
public:
  static inline const QString entityName = QStringLiteral("EDAssignment");

  QString assignmentID() const override { return stringForKey(QStringLiteral("assignmentID")); }
  void setAssignmentID(const QString &v) { setValue(v, QStringLiteral("assignmentID")); }
  QString message() const override { return stringForKey(QStringLiteral("message")); }
  void setMessage(const QString &v) { setValue(v, QStringLiteral("message")); }
  NSInteger order() const override { return integerForKey(QStringLiteral("order")); }
  void setOrder(NSInteger v) { setValue(v, QStringLiteral("order")); }
  std::optional<NSDate> dueTime() const override { return dateForKey(QStringLiteral("dueTime")); }
  void setDueTime(const std::optional<NSDate> &v) { setDateForKey(v, QStringLiteral("dueTime")); }
  QString startMark() const override { return stringForKey(QStringLiteral("startMark")); }
  void setStartMark(const QString &v) { setValue(v, QStringLiteral("startMark")); }
  QString endMark() const override { return stringForKey(QStringLiteral("endMark")); }
  void setEndMark(const QString &v) { setValue(v, QStringLiteral("endMark")); }
  bool completed() const { return boolForKey(QStringLiteral("completed")); }
  void setCompleted(const QVariant &v) override { setValue(v, QStringLiteral("completed")); }
  QString weekIdentifier() const { return stringForKey(QStringLiteral("weekIdentifier")); }
  void setWeekIdentifier(const QString &v) { setValue(v, QStringLiteral("weekIdentifier")); }
  QString calendarEventID() const { return stringForKey(QStringLiteral("calendarEventID")); }
  void setCalendarEventID(const QString &v) { setValue(v, QStringLiteral("calendarEventID")); }

  std::shared_ptr<EDPost> post() const;
  void setPost(const std::shared_ptr<EDPost> &value);
  std::shared_ptr<EDPostDataSource> postDataSource() const override;
  std::shared_ptr<EDMaterial> material() const;
  void setMaterial(const std::shared_ptr<EDMaterial> &value);

  // 1 January 1970 00:00:00 UTC: the due time of an assignment without one.
  static const NSDate &unspecifiedDueTime();

  void awakeFromInsert() override;
  void didChangeValueForKey(const QString &key) override;

  bool hasMaterial() const override { return material() != nullptr; }
  QString materialType() const override;
  bool hasSpecifiedDueTime() const override;
  bool isCompleted() const override { return completed(); }
  bool isOverdue() const override;
  // The title of the due week's section.
  QString dueWeekStringWithDateFormatterStyle(NSDateFormatterStyle style) const override;
  // Seconds of the assigned part of an audio or video material; 0 when none.
  double assignedMediaDuration() const;
  void saveChanges() override { (void)saveContext(); }

  QVariantMap cloudSyncDictionaryRepresentation() const override;
  void cloudSyncDeserializeFromDictionary(const QVariantMap &record) override;
};

using EDAssignmentPtr = std::shared_ptr<EDAssignment>;

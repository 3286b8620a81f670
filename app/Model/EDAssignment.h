#pragma once
// An assignment of a post: its due and overdue rules, due-week title and cloud record.

#include "Foundation/NSDateFormatter.h"
#include "Model/EDCloudSyncedObject.h"
#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterial;
class EDPost;

class EDAssignment : public EDCloudSyncedObject {
public:
  static inline const QString entityName = QStringLiteral("EDAssignment");

  QString assignmentID() const { return stringForKey(QStringLiteral("assignmentID")); }
  void setAssignmentID(const QString &v) { setValue(v, QStringLiteral("assignmentID")); }
  QString message() const { return stringForKey(QStringLiteral("message")); }
  void setMessage(const QString &v) { setValue(v, QStringLiteral("message")); }
  NSInteger order() const { return integerForKey(QStringLiteral("order")); }
  void setOrder(NSInteger v) { setValue(v, QStringLiteral("order")); }
  std::optional<NSDate> dueTime() const { return dateForKey(QStringLiteral("dueTime")); }
  void setDueTime(const std::optional<NSDate> &v) { setDateForKey(v, QStringLiteral("dueTime")); }
  QString startMark() const { return stringForKey(QStringLiteral("startMark")); }
  void setStartMark(const QString &v) { setValue(v, QStringLiteral("startMark")); }
  QString endMark() const { return stringForKey(QStringLiteral("endMark")); }
  void setEndMark(const QString &v) { setValue(v, QStringLiteral("endMark")); }
  bool completed() const { return boolForKey(QStringLiteral("completed")); }
  void setCompleted(bool v) { setValue(v, QStringLiteral("completed")); }
  QString weekIdentifier() const { return stringForKey(QStringLiteral("weekIdentifier")); }
  void setWeekIdentifier(const QString &v) { setValue(v, QStringLiteral("weekIdentifier")); }
  QString calendarEventID() const { return stringForKey(QStringLiteral("calendarEventID")); }
  void setCalendarEventID(const QString &v) { setValue(v, QStringLiteral("calendarEventID")); }

  std::shared_ptr<EDPost> post() const;
  void setPost(const std::shared_ptr<EDPost> &value);
  std::shared_ptr<EDMaterial> material() const;
  void setMaterial(const std::shared_ptr<EDMaterial> &value);

  // 1 January 1970 00:00:00 UTC: the due time of an assignment without one.
  static const NSDate &unspecifiedDueTime();

  void awakeFromInsert() override;
  void didChangeValueForKey(const QString &key) override;

  bool hasMaterial() const { return material() != nullptr; }
  QString materialType() const;
  bool hasSpecifiedDueTime() const;
  bool isCompleted() const { return completed(); }
  bool isOverdue() const;
  // The title of the due week's section.
  QString dueWeekStringWithDateFormatterStyle(NSDateFormatterStyle style) const;
  // Seconds of the assigned part of an audio or video material; 0 when none.
  double assignedMediaDuration() const;
  void saveChanges() { (void)saveContext(); }

  QVariantMap cloudSyncDictionaryRepresentation() const override;
  void cloudSyncDeserializeFromDictionary(const QVariantMap &record) override;
};

using EDAssignmentPtr = std::shared_ptr<EDAssignment>;

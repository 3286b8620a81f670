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

  ED_ATTRIBUTE_GETTER(QString, assignmentID, override);
  ED_ATTRIBUTE_SETTER(QString, assignmentID, AssignmentID);
  ED_ATTRIBUTE_GETTER(QString, message, override);
  ED_ATTRIBUTE_SETTER(QString, message, Message);
  ED_ATTRIBUTE_GETTER(NSInteger, order, override);
  ED_ATTRIBUTE_SETTER(NSInteger, order, Order);
  ED_ATTRIBUTE_GETTER(std::optional<NSDate>, dueTime, override);
  ED_ATTRIBUTE_SETTER(std::optional<NSDate>, dueTime, DueTime);
  ED_ATTRIBUTE_GETTER(QString, startMark, override);
  ED_ATTRIBUTE_SETTER(QString, startMark, StartMark);
  ED_ATTRIBUTE_GETTER(QString, endMark, override);
  ED_ATTRIBUTE_SETTER(QString, endMark, EndMark);
  ED_ATTRIBUTE_GETTER(bool, completed);
  void setCompleted(const QVariant &v) override { setValue(v, QStringLiteral("completed")); }
  ED_ATTRIBUTE(QString, weekIdentifier, WeekIdentifier);
  ED_ATTRIBUTE(QString, calendarEventID, CalendarEventID);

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

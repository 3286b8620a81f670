#pragma once
// An assignment as the assignments and calendar screens see it: one of the local store or one
// the teacher is writing.

#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSObjCRuntime.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class EDPostDataSource;

class EDAssignmentDataSource {
public:
  virtual ~EDAssignmentDataSource() = default;

  virtual std::shared_ptr<EDPostDataSource> postDataSource() const = 0;
  virtual QString assignmentID() const = 0;
  virtual std::optional<NSDate> dueTime() const = 0;
  virtual QString dueWeekStringWithDateFormatterStyle(NSDateFormatterStyle style) const = 0;
  virtual QString endMark() const = 0;
  virtual bool hasMaterial() const = 0;
  virtual bool hasSpecifiedDueTime() const = 0;
  virtual bool isCompleted() const = 0;
  virtual bool isOverdue() const = 0;
  virtual QString materialType() const = 0;
  virtual QString message() const = 0;
  virtual NSInteger order() const = 0;
  virtual QString startMark() const = 0;
  // A number holding a boolean.
  virtual void setCompleted(const QVariant &completed) = 0;

  virtual void saveChanges() {}
};

using EDAssignmentDataSourcePtr = std::shared_ptr<EDAssignmentDataSource>;

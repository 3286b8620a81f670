#pragma once
// An activity of a teacher's post as the student assignment screens and lists see it: a snapshot
// of the web-API activity that answers the assignment protocol. Completion does not exist here.

#include "Model/EDAssignmentDataSource.h"
#include "Teacher/LMRActivity.h"

#include <QString>

#include <memory>
#include <mutex>

class EDTeacherPost;

class EDTeacherAssignment : public LMRActivity, public EDAssignmentDataSource {
public:
  EDTeacherAssignment() = default;
  // A copy of every declared property of the activity; `post` is kept weakly.
  EDTeacherAssignment(const LMRActivityPtr &activity, const std::shared_ptr<EDTeacherPost> &post);

  // The post that made this adapter while it lives, else a new adapter of the session course's
  // post of the activity's post ID (kept); nil when the course has no such post.
  std::shared_ptr<EDTeacherPost> teacherPost() const;
  // The first attached material; nil without one.
  LMRMaterialPtr material() const;
  // The week key of the due date; null without one.
  QString weekIdentifier() const;

  // EDAssignmentDataSource.
  std::shared_ptr<EDPostDataSource> postDataSource() const override;
  QString assignmentID() const override { return externalId(); }
  std::optional<NSDate> dueTime() const override { return dueDate(); }
  QString dueWeekStringWithDateFormatterStyle(NSDateFormatterStyle style) const override;
  QString endMark() const override { return endMarker(); }
  bool hasMaterial() const override { return !materialsList().isEmpty(); }
  // A due date in a course in session.
  bool hasSpecifiedDueTime() const override;
  bool isCompleted() const override { return false; }
  // From the start of the due day on; NO without a due date.
  bool isOverdue() const override;
  QString materialType() const override;
  QString message() const override { return LMRActivity::message(); }
  NSInteger order() const override { return rank().toInt(); }
  QString startMark() const override { return startMarker(); }
  void setCompleted(const QVariant &) override {}
  void saveChanges() override {}

private:
  std::weak_ptr<EDTeacherPost> m_parentPost;
  mutable std::mutex m_parentMutex;
  mutable std::shared_ptr<EDTeacherPost> m_retainedParentPost;
};

using EDTeacherAssignmentPtr = std::shared_ptr<EDTeacherAssignment>;

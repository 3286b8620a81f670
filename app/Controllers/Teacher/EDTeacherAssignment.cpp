#include "Controllers/Teacher/EDTeacherAssignment.h"

#include "Controllers/Teacher/EDTeacherPost.h"
#include "Dates/NSDate+QVAdditions.h"
#include "Model/EDCourseDataSource.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRMaterial.h"
#include "Teacher/NSObject+PropertyCopying.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"

EDTeacherAssignment::EDTeacherAssignment(const LMRActivityPtr &activity, const std::shared_ptr<EDTeacherPost> &post)
    : m_parentPost(post) {
  if (activity) LMR::setPropertiesFromObject(*this, *activity);
}

std::shared_ptr<EDTeacherPost> EDTeacherAssignment::teacherPost() const {
  if (auto parent = m_parentPost.lock()) return parent;
  std::lock_guard lock(m_parentMutex);
  if (m_retainedParentPost) return m_retainedParentPost;
  const auto course = EDTeacherPost::sessionCourse();
  if (!course) return nullptr;
  // The web model's post: the parent's ID.
  const QString parentID = LMRActivity::post();
  for (const auto &candidate : course->posts())
    if (candidate && candidate->externalId() == parentID) {
      m_retainedParentPost = EDTeacherPost::initWithPost(candidate);
      break;
    }
  return m_retainedParentPost;
}

std::shared_ptr<EDPostDataSource> EDTeacherAssignment::postDataSource() const { return teacherPost(); }

LMRMaterialPtr EDTeacherAssignment::material() const {
  const auto list = materialsList();
  return list.isEmpty() ? nullptr : list.front();
}

QString EDTeacherAssignment::weekIdentifier() const {
  const auto due = dueDate();
  return due ? ED::weekIdentifier(*due) : QString();
}

bool EDTeacherAssignment::hasSpecifiedDueTime() const {
  if (!dueDate()) return false;
  const auto parent = teacherPost();
  const auto course = parent ? parent->courseDataSource() : nullptr;
  return course && course->isInSession();
}

bool EDTeacherAssignment::isOverdue() const {
  const auto due = dueDate();
  if (!due) return false;
  return !(ED::dateAsOnlyDate(NSDate::date()) < ED::dateAsOnlyDate(*due));
}

QString EDTeacherAssignment::dueWeekStringWithDateFormatterStyle(NSDateFormatterStyle style) const {
  if (!hasSpecifiedDueTime()) return NSLocalizedString(QStringLiteral("No Due Date"));
  const NSDate due = *dueDate();
  if (QV::thisWeek(due)) return NSLocalizedString(QStringLiteral("Due This Week"));
  if (QV::nextWeek(due)) return NSLocalizedString(QStringLiteral("Due Next Week"));
  if (QV::lastWeek(due)) return NSLocalizedString(QStringLiteral("Due Last Week"));
  return NSStringWithFormat(NSLocalizedString(QStringLiteral("Due Week of %@")),
                            QV::dateStringFromDate(due, style, NSDateFormatterNoStyle, true));
}

QString EDTeacherAssignment::materialType() const {
  const auto first = material();
  return first ? LMRMaterial::mediumTypeforMaterialType(first->mediaType()) : QString();
}

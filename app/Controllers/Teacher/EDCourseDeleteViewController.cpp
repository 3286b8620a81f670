#include "Controllers/Teacher/EDCourseDeleteViewController.h"

#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRCourseTeacher.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRTeacher.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIAlertView.h"

#include <algorithm>

namespace {
constexpr NSUInteger EDCourseDeleteViewController_kEDCourseDeleteContributor = 1;

// What the teacher sees of a failed removal: the course stays on the dashboard; the transport
// may have said why already.
void EDCourseDelete_failed(const std::weak_ptr<EDCourseDeleteViewControllerDelegate> &delegate,
                           const std::shared_ptr<LMRLiteCourse> &course, const QList<NSErrorPtr> &errors,
                           bool leaving) {
  if (errors.isEmpty()) return;
  if (const auto listener = delegate.lock()) listener->failedDelete({course});
  if (std::all_of(errors.begin(), errors.end(), [](const NSErrorPtr &e) { return ED::isErrorPresentedToUser(e); }))
    return;
  std::make_shared<UIAlertView>(NSLocalizedString(leaving ? QStringLiteral("Unable to leave the course.")
                                                          : QStringLiteral("Unable to delete the course.")),
                                NSLocalizedString(QStringLiteral("Please try again later.")),
                                std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString(QStringLiteral("OK")))
      ->show();
}
} // namespace

EDCourseDeleteViewController::EDCourseDeleteViewController(std::shared_ptr<LMRLiteCourse> course)
    : m_course(std::move(course)) {}

EDCourseDeleteViewPtr EDCourseDeleteViewController::deleteCourseView() {
  (void)view();
  return m_deleteCourseView;
}

void EDCourseDeleteViewController::loadView() {
  m_deleteCourseView = EDCourseDeleteView::make(CGRectMake(0, 0, 300, 0), m_course);
  const auto me = std::static_pointer_cast<EDCourseDeleteViewController>(shared_from_this());
  m_deleteCourseView->deleteButton()->addTargetActionForControlEvents(
      me, QStringLiteral("delete:"), &EDCourseDeleteViewController::deleteTapped, UIControlEventTouchUpInside);
  m_deleteCourseView->cancelButton()->addTargetActionForControlEvents(
      me, QStringLiteral("cancelTapped:"), &EDCourseDeleteViewController::cancelTapped, UIControlEventTouchUpInside);
  setView(m_deleteCourseView);
}

void EDCourseDeleteViewController::cancelTapped() {
  if (const auto listener = delegate()) listener->cancelDelete();
}

void EDCourseDeleteViewController::deleteTapped() {
  const auto service = std::make_shared<LMRCourseService>();
  const auto course = m_course;
  const auto delegate = m_delegate;
  if (const auto listener = delegate.lock()) listener->startedDelete({course});
  if (course && course->teacherRoleType() == EDCourseDeleteViewController_kEDCourseDeleteContributor) {
    const auto session = LMRQXSession::sharedInstance();
    const auto data = session ? session->teacherSessionData() : nullptr;
    const auto teacher = data ? data->teacher() : nullptr;
    service->leaveContributedCourse(course, teacher ? LMRCourseTeacher::initWithTeacher(teacher) : nullptr,
                                    [service, course, delegate](const NSErrorPtr &error) {
                                      // Listed again either way: a failure puts the course back as the server has it.
                                      service->fetchLiteCoursesWithCompletion([](const auto &) {});
                                      if (error) EDCourseDelete_failed(delegate, course, {error}, true);
                                    });
    return;
  }
  const bool withMaterials = deleteCourseView()->materialsSwitch()->isOn();
  service->deleteCourses({course}, withMaterials, [service, course, delegate](const QList<NSErrorPtr> &errors) {
    EDCourseDelete_failed(delegate, course, errors, false);
  });
}

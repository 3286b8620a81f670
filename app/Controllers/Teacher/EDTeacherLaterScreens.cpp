// The hooks of the teacher screens that course creation and removal bring (see each header).

#include "Controllers/Teacher/EDAddCourseStep1ViewController.h"
#include "Controllers/Teacher/EDChooseInstructorViewController.h"
#include "Controllers/Teacher/EDCourseDeleteViewController.h"

#include "Runtime/QVRegisteredHook.h"

#include <map>
#include <memory>
#include <mutex>

namespace {
template <class Signature> QVRegisteredHook<Signature> &EDTeacherLaterScreens_hook(const char *missing) {
  // One hook per signature and line: each call site passes its own literal.
  static std::map<const char *, std::unique_ptr<QVRegisteredHook<Signature>>> hooks;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto &hook = hooks[missing];
  if (!hook) hook = std::make_unique<QVRegisteredHook<Signature>>(QString::fromUtf8(missing));
  return *hook;
}

constexpr char kStep1[] = "New course: no course creation screens registered; the wizard does not open";
constexpr char kChooseInstructor[] =
    "Accept a transfer: no course creation screens registered; the instructor form does not open";
constexpr char kDelete[] = "Delete course: no course removal screen registered; no popover shows";
} // namespace

UIViewControllerPtr EDAddCourseStep1ViewController::make() {
  const auto maker = EDTeacherLaterScreens_hook<UIViewControllerPtr()>(kStep1).get();
  return maker ? maker() : nullptr;
}
void EDAddCourseStep1ViewController::setMaker(Maker maker) {
  EDTeacherLaterScreens_hook<UIViewControllerPtr()>(kStep1).set(std::move(maker));
}

UIViewControllerPtr EDCourseDeleteViewController::make(const std::shared_ptr<LMRLiteCourse> &course,
                                                       const std::weak_ptr<EDCourseDeleteViewControllerDelegate> &delegate) {
  using Signature = UIViewControllerPtr(const std::shared_ptr<LMRLiteCourse> &,
                                        const std::weak_ptr<EDCourseDeleteViewControllerDelegate> &);
  const auto maker = EDTeacherLaterScreens_hook<Signature>(kDelete).get();
  return maker ? maker(course, delegate) : nullptr;
}
void EDCourseDeleteViewController::setMaker(Maker maker) {
  using Signature = UIViewControllerPtr(const std::shared_ptr<LMRLiteCourse> &,
                                        const std::weak_ptr<EDCourseDeleteViewControllerDelegate> &);
  EDTeacherLaterScreens_hook<Signature>(kDelete).set(std::move(maker));
}

namespace {
using EDTeacherLaterScreens_AlertSignature = UIViewControllerPtr(const std::shared_ptr<LMRAlert> &);
} // namespace

UIViewControllerPtr EDChooseInstructorViewController::makeWithAlert(const std::shared_ptr<LMRAlert> &alert) {
  const auto maker = EDTeacherLaterScreens_hook<EDTeacherLaterScreens_AlertSignature>(kChooseInstructor).get();
  return maker ? maker(alert) : nullptr;
}
void EDChooseInstructorViewController::setMaker(Maker maker) {
  EDTeacherLaterScreens_hook<EDTeacherLaterScreens_AlertSignature>(kChooseInstructor).set(std::move(maker));
}

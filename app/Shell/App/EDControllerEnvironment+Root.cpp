// The delegate's calls into the root view controller and the study screen, and what it hands
// landed parts that show screens. The root's implementation is built beside this file; until its
// source is part of the tree, each call is said once in the log and takes its nil path.

#include "EDControllerEnvironment.h"

#include "Library/EDCourseLibrary.h"
#include "Model/EDBaseCourse.h"
#include "Network/EDCUPRequest.h"
#include "Network/LMRLoginService.h"
#include "Shell/App/EDController.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDMaterialManager.h"

#include "Foundation/NSLog.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIViewController.h"

#include <QSet>

#include <mutex>

#if __has_include("Shell/Root/EDRootViewController.cpp") && __has_include("Shell/Root/EDStudyViewController.cpp")
#define ED_CONTROLLER_HAS_ROOT 1
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#else
#define ED_CONTROLLER_HAS_ROOT 0
#endif
#if __has_include("Shell/Root/EDStartupController.cpp")
#include "Shell/Root/EDStartupController.h"
#define ED_CONTROLLER_HAS_STARTUP 1
#else
#define ED_CONTROLLER_HAS_STARTUP 0
#endif

namespace {
void EDControllerEnvironmentRoot_missing(const char *what) {
  static std::mutex mutex;
  static QSet<QString> said;
  std::lock_guard lock(mutex);
  if (said.contains(QLatin1String(what))) return;
  said.insert(QLatin1String(what));
  NSLogString(QStringLiteral("EDController: no %1 in this build").arg(QLatin1String(what)));
}

#if ED_CONTROLLER_HAS_ROOT
std::shared_ptr<EDStudyViewController> EDControllerEnvironmentRoot_study() {
  return EDRootViewController::sharedInstance()->studyViewController();
}

// The login service's screens, through the root.
class EDControllerEnvironmentRoot_LoginScreens final : public LMRLoginServiceScreens {
public:
  void switchToTeacherViewController(std::function<void()> then) override {
    EDRootViewController::sharedInstance()->switchToTeacherViewController(std::move(then));
  }
  void showAddCourse() override { EDControllerEnvironmentRoot_missing("teacher add-course screen"); }
  void switchToStudentLibraryViewController() override {
    EDRootViewController::sharedInstance()->switchToStudentLibraryViewController();
  }
  UIViewControllerPtr studyTopViewController() override {
    const auto navigation = EDControllerEnvironmentRoot_study()->libraryNavigationController();
    return navigation ? navigation->topViewController() : nullptr;
  }
  UIViewControllerPtr libraryViewController() override {
    const auto navigation = EDControllerEnvironmentRoot_study()->libraryNavigationController();
    return navigation ? navigation->viewControllers().empty() ? nullptr : navigation->viewControllers().front()
                      : nullptr;
  }
  UIViewControllerPtr coldStartTermsViewController(NSUInteger, std::function<void(bool)>) override {
    EDControllerEnvironmentRoot_missing("teacher onboarding");
    return nullptr;
  }
  UIViewControllerPtr coldStartEditInstructorProfileViewController(NSUInteger, std::function<void(bool)>) override {
    EDControllerEnvironmentRoot_missing("teacher onboarding");
    return nullptr;
  }
  UIColorPtr teacherFormBackgroundColor() override { return nullptr; }
  void openURL(const NSURL &url) override {
    if (const auto app = UIApplication::sharedApplication()) (void)app->openURL(url);
  }
};
#endif
} // namespace

std::shared_ptr<UIViewController> EDControllerEnvironment::makeStartupController() {
#if ED_CONTROLLER_HAS_STARTUP
  return std::make_shared<EDStartupController>();
#else
  EDControllerEnvironmentRoot_missing("start-up screen");
  return std::make_shared<UIViewController>();
#endif
}

std::shared_ptr<UIViewController> EDControllerEnvironment::rootViewController() {
#if ED_CONTROLLER_HAS_ROOT
  return EDRootViewController::sharedInstance();
#else
  EDControllerEnvironmentRoot_missing("root view controller");
  static const auto placeholder = std::make_shared<UIViewController>();
  return placeholder;
#endif
}

void EDControllerEnvironment::scrollBookshelfToTop() {
  // The library's bookshelf answers its top row's offset once the library screens are built.
  EDControllerEnvironmentRoot_missing("bookshelf to scroll");
}

QString EDControllerEnvironment::openedCourseID() {
#if ED_CONTROLLER_HAS_ROOT
  const auto course = EDControllerEnvironmentRoot_study()->openedCourse();
  return course ? course->courseID() : QString();
#else
  return {};
#endif
}

bool EDControllerEnvironment::showingNotebook() {
#if ED_CONTROLLER_HAS_ROOT
  return EDRootViewController::sharedInstance()->showingNotebook();
#else
  return false;
#endif
}

bool EDControllerEnvironment::openCourseWithID(const QString &courseID) {
  const auto course = EDCourseLibrary::sharedInstance()->fetchCourseForID(courseID);
  if (!course) return false;
#if ED_CONTROLLER_HAS_ROOT
  EDControllerEnvironmentRoot_study()->openCourse(course);
  return true;
#else
  EDControllerEnvironmentRoot_missing("study screen to open a course in");
  return false;
#endif
}

void EDControllerEnvironment::presentLibrary(bool animated) {
#if ED_CONTROLLER_HAS_ROOT
  EDRootViewController::sharedInstance()->presentLibrary(animated);
#else
  (void)animated;
  EDControllerEnvironmentRoot_missing("library to present");
#endif
}

void EDControllerEnvironment::reauthTeacherIfNecessary() {
#if ED_CONTROLLER_HAS_ROOT
  EDControllerEnvironmentRoot_study()->reauthTeacherIfNecessary();
#endif
}

bool EDControllerEnvironment::handleURL(const NSURL &url, const QString &sourceApplication) {
#if ED_CONTROLLER_HAS_ROOT
  return EDRootViewController::sharedInstance()->handleURLSourceApplication(url, sourceApplication);
#else
  (void)url, (void)sourceApplication;
  EDControllerEnvironmentRoot_missing("root to handle URLs");
  return false;
#endif
}

void EDControllerEnvironment::installLandedHooks(EDController &controller) {
  std::weak_ptr<EDController> weak = controller.weak_from_this();
  const auto library = EDCourseLibrary::sharedInstance();
  EDCourseLibraryServices services = library->services();
  services.pushDeviceToken = [weak] {
    const auto c = weak.lock();
    return c ? c->pushDeviceToken() : QByteArray();
  };
#if ED_CONTROLLER_HAS_ROOT
  services.openedCourseObjectID = []() -> NSManagedObjectIDPtr {
    const auto course = EDControllerEnvironmentRoot_study()->openedCourse();
    return course ? course->objectID() : nullptr;
  };
  services.closeCourseWithObjectID = [](const NSManagedObjectIDPtr &id) {
    EDControllerEnvironmentRoot_study()->closeCourseWithObjectID(id);
  };
  services.presentEnrollConfirmWithPreviewData = [](const std::shared_ptr<EDEnrollPreviewData> &preview) {
    EDControllerEnvironmentRoot_study()->presentEnrollConfirmWithPreviewData(preview);
  };
  services.showCoursePendingApprovalAlert = [] {
    EDRootViewController::sharedInstance()->showCoursePendingApprovalAlert();
  };
  static const auto screens = std::make_shared<EDControllerEnvironmentRoot_LoginScreens>();
  LMRLoginService::setScreens(screens);
  EDCUPRequest::setUnsupportedClientVersionPresenter(
      [] { EDRootViewController::sharedInstance()->showUnsupportedClientVersionAlert(); });
  EDMaterialManager::setPlayerControl(
      {[] { return EDRootViewController::sharedInstance()->currentlyPlayingMaterialObjectID(); },
       [] { EDRootViewController::sharedInstance()->stopPlayer(); }});
#endif
  library->setServices(std::move(services));

  EDEnhancedCourseSync::setAlertPresenter([](const QString &title, const QString &message, const QString &button) {
    ED::alertViewWithSelectedIndexHandler(title, message, button, nullptr)->show();
  });
}

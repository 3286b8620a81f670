// The delegate's calls into the root view controller and the study screen, and what it hands
// landed parts that show screens.

#include "EDControllerEnvironment.h"

#include "Bookshelf/QVLibraryBookshelfViewController.h"
#include "Controllers/EDScreenInstallers.h"
#include "Controllers/Library/EDCourseLibrariesContainingViewController.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Teacher/EDColdStartEditInstructorProfileViewController.h"
#include "Controllers/Teacher/EDColdStartTermsViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDBaseCourse.h"
#include "Network/EDCUPRequest.h"
#include "Network/LMRLoginService.h"
#include "Shell/App/EDController.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStartupController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDMaterialManager.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UIViewController.h"

namespace {
std::shared_ptr<EDStudyViewController> EDControllerEnvironmentRoot_study() {
  return EDRootViewController::sharedInstance()->studyViewController();
}

// The login service's screens, through the root.
class EDControllerEnvironmentRoot_LoginScreens final : public LMRLoginServiceScreens {
public:
  void switchToTeacherViewController(std::function<void()> then) override {
    EDRootViewController::sharedInstance()->switchToTeacherViewController(std::move(then));
  }
  // Through the container to the teacher dashboard.
  void showAddCourse() override {
    if (const auto container = EDRootViewController::sharedInstance()->courseLibrariesContainingViewController())
      container->showAddCourse();
  }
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
  UIViewControllerPtr coldStartTermsViewController(NSUInteger nextStep, std::function<void(bool)> completion) override {
    return std::make_shared<EDColdStartTermsViewController>(nullptr, nextStep, std::move(completion));
  }
  UIViewControllerPtr coldStartEditInstructorProfileViewController(NSUInteger nextStep,
                                                                   std::function<void(bool)> completion) override {
    return std::make_shared<EDColdStartEditInstructorProfileViewController>(nextStep, std::move(completion));
  }
  UIColorPtr teacherFormBackgroundColor() override { return EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor(); }
  void openURL(const NSURL &url) override {
    if (const auto app = UIApplication::sharedApplication()) (void)app->openURL(url);
  }
};
} // namespace

std::shared_ptr<UIViewController> EDControllerEnvironment::makeStartupController() {
  return std::make_shared<EDStartupController>();
}

std::shared_ptr<UIViewController> EDControllerEnvironment::rootViewController() {
  return EDRootViewController::sharedInstance();
}

void EDControllerEnvironment::scrollBookshelfToTop() {
  const auto library = EDControllerEnvironmentRoot_study()->libraryViewController();
  const auto shelf =
      library ? std::dynamic_pointer_cast<QVLibraryBookshelfViewController>(library->shelfViewController()) : nullptr;
  if (shelf && shelf->gridView()) shelf->gridView()->setContentOffset(shelf->contentOffsetForTop());
}

QString EDControllerEnvironment::openedCourseID() {
  const auto course = EDControllerEnvironmentRoot_study()->openedCourse();
  return course ? course->courseID() : QString();
}

bool EDControllerEnvironment::showingNotebook() { return EDRootViewController::sharedInstance()->showingNotebook(); }

bool EDControllerEnvironment::openCourseWithID(const QString &courseID) {
  const auto course = EDCourseLibrary::sharedInstance()->fetchCourseForID(courseID);
  if (!course) return false;
  EDControllerEnvironmentRoot_study()->openCourse(course);
  return true;
}

void EDControllerEnvironment::presentLibrary(bool animated) {
  EDRootViewController::sharedInstance()->presentLibrary(animated);
}

void EDControllerEnvironment::reauthTeacherIfNecessary() {
  EDControllerEnvironmentRoot_study()->reauthTeacherIfNecessary();
}

bool EDControllerEnvironment::handleURL(const NSURL &url, const QString &sourceApplication) {
  return EDRootViewController::sharedInstance()->handleURLSourceApplication(url, sourceApplication);
}

void EDControllerEnvironment::installLandedHooks(EDController &controller) {
  std::weak_ptr<EDController> weak = controller.weak_from_this();
  const auto library = EDCourseLibrary::sharedInstance();
  // The one cover cache, before any sync can store a cover in it.
  EDCourseCoverCache::startUp();
  EDCourseLibraryServices services = library->services();
  services.pushDeviceToken = [weak] {
    const auto c = weak.lock();
    return c ? c->pushDeviceToken() : QByteArray();
  };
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
  library->setServices(std::move(services));
  // Every maker of the screens comes from its folder's installer.
  EDScreenInstallers::installAll();

  EDEnhancedCourseSync::setAlertPresenter([](const QString &title, const QString &message, const QString &button) {
    ED::alertViewWithSelectedIndexHandler(title, message, button, nullptr)->show();
  });
}

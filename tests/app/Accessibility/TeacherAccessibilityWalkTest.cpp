// The teacher's screens as the screen reader walks them, from the teacher scenario through the
// real session and the fixture's teacher pod on a tablet: the dashboard, the new-course wizard's
// two steps and the five tabs of a taught course. Each spoken sequence is a golden text.

#include "../Controllers/Teacher/TeacherScreensTest.h"
#include "ScreenReaderOn.h"

#include "Controllers/Teacher/Admin/EDTeacherAdminViewController.h"
#include "Controllers/Teacher/EDAddCourseStep1ViewController.h"
#include "Controllers/Teacher/EDAddCourseStep2ViewController.h"
#include "Controllers/Teacher/EDTeacherNotebookViewController.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Sync/EDMaterialManager.h"

#include "Foundation/NSUserDefaults.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"

using namespace lumora::test;

namespace {

// Opens teacher screens with the reader already on and compares the window's spoken sequence at
// each stop. The dashboard and wizard tests go in through the launched workspace, while the tabs
// test builds the course container itself and learns from this delegate's recorded statuses when
// the opening has ended. The fixture owns the reader and the container, and its expectGolden lays
// out the window before reading it. The wizard and tabs tests settle after each step, so that a
// golden is not taken halfway through a change.
struct TeacherWalkOpenings : EDTeacherNotebookViewControllerDelegate {
  void teacherNotebookViewControllerDidAttemptToOpenCourseIDWithStatus(const EDTeacherNotebookViewControllerPtr &,
                                                                       const QString &, int status) override {
    statuses << status;
  }
  QList<int> statuses;
};

class TeacherAccessibilityWalkTest : public TeacherScreensTest {
protected:
  void SetUp() override {
    TeacherScreensTest::SetUp();
    // Comes after the base SetUp because the reader's constructor at once moves this fixture's
    // clock by 1.1 seconds, and before any test makes a screen, so that the screens are made with
    // the overlays in place.
    reader = std::make_unique<ScreenReaderOn>([this](double s) { advance(s); });
  }
  void TearDown() override {
    // The screens go first, then the shared material manager and current course they may use, then
    // the base fixture. The reader goes last, so its overlays stay registered until the screens
    // have been taken down.
    if (window) window->setRootViewController(nullptr);
    container.reset();
    EDMaterialManager::setSharedInstance(nullptr);
    LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(nullptr);
    TeacherScreensTest::TearDown();
    reader.reset();
  }
  void expectGolden(const QString &name) {
    window->layoutIfNeeded();
    reader->expectGolden(window, name);
  }

  std::unique_ptr<ScreenReaderOn> reader;
  EDTeacherNotebookViewControllerPtr container;
};

} // namespace

TEST_F(TeacherAccessibilityWalkTest, TheDashboard) {
  // The welcome page's golden is taken with 0 stored here; 1 keeps that page from covering the
  // dashboard.
  NSUserDefaults::standardUserDefaults()->setInteger(1, QStringLiteral("EDWelcomeScreenVersion"));
  const auto dashboard = launchToTeacherWorkspace();
  ASSERT_TRUE(dashboard);
  expectGolden(QStringLiteral("teacher-dashboard-tablet"));
}

// Each step of the wizard holds the reader inside its sheet.
TEST_F(TeacherAccessibilityWalkTest, TheNewCourseWizard) {
  fetchServerConstants();
  NSUserDefaults::standardUserDefaults()->setInteger(1, QStringLiteral("EDWelcomeScreenVersion"));
  const auto dashboard = launchToTeacherWorkspace();
  ASSERT_TRUE(dashboard);
  dashboard->addNewCourseTapped();
  settle();
  const auto wizard = std::dynamic_pointer_cast<UINavigationController>(dashboard->presentedViewController());
  ASSERT_TRUE(wizard);
  const auto step1 = std::dynamic_pointer_cast<EDAddCourseStep1ViewController>(wizard->topViewController());
  ASSERT_TRUE(step1);
  expectGolden(QStringLiteral("teacher-new-course-step1-tablet"));

  const auto form = step1->step1View();
  const auto type = [](const EDCellTextFieldPtr &row, const QString &text) {
    row->rightTextField()->setText(text);
    // Setting a field's text in code sends no editing event, so the event is sent by hand for the
    // form to take the text as typed.
    row->rightTextField()->sendActionsForControlEvents(UIControlEventEditingChanged);
  };
  type(form->courseNameTextField(), QStringLiteral("Pond Life"));
  type(form->shortNameTextField(), QStringLiteral("BIO 120"));
  type(form->departmentTextField(), QStringLiteral("Biology"));
  // Called directly because no tap gives the text view focus here.
  form->textViewDidBeginEditing(form->descriptionTextView());
  form->descriptionTextView()->insertText(QStringLiteral("Ponds through the year."));
  settle();
  step1->nextTapped();
  settle();
  // Also proves that Next was accepted: had the wizard stayed on step 1, the cast would give null.
  ASSERT_TRUE(std::dynamic_pointer_cast<EDAddCourseStep2ViewController>(wizard->topViewController()));
  expectGolden(QStringLiteral("teacher-new-course-step2-tablet"));
}

// Info, Posts, Notes, Materials and Admin of a taught course, each as its tab shows it.
TEST_F(TeacherAccessibilityWalkTest, TheCourseTabs) {
  listCourses();
  const auto openings = std::make_shared<TeacherWalkOpenings>();
  const auto navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
  container = EDTeacherNotebookViewController::make(
      EDUINavigationURL::uiNavigationURLWithCourseIDOptions(QStringLiteral("c1"), QStringLiteral("tab=info")),
      navigation, openings, true);
  ASSERT_TRUE(container);
  ASSERT_TRUE(runUntil([&] { return !openings->statuses.isEmpty(); }, 0));
  // Exactly one report, with status 0; a second report or another status fails before any tab is
  // read.
  ASSERT_EQ(openings->statuses, QList<int>{0});
  // Held in landscape, where the tabs show their side panes.
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  window->setRootViewController(navigation);
  window->makeKeyAndVisible();
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  settle();
  const char *const tabs[] = {"info", "posts", "notes", "materials", "admin"};
  // The names must stand in the tab controller's order, since the index selects the tab and the
  // name picks the golden: 2 selects the third tab and reads teacher-course-notes-tablet.
  for (NSUInteger tab = 0; tab < 5; ++tab) {
    SCOPED_TRACE(tabs[tab]);
    container->tabController()->setSelectedIndex(tab);
    settle();
    if (tab == 4) {
      // The Admin tab lists once the roster has arrived.
      const auto admin = std::dynamic_pointer_cast<EDTeacherAdminViewController>(container->adminVC());
      ASSERT_TRUE(admin);
      // Waits for the table itself to have sections, then settles once more so that the golden
      // holds the filled list.
      ASSERT_TRUE(runUntil([&] { return admin->leftVC()->tableView()->numberOfSections() > 0; }, 0.1));
      settle();
    }
    expectGolden(QStringLiteral("teacher-course-%1-tablet").arg(QLatin1String(tabs[tab])));
  }
}

// The dashboard's "+" as a teacher meets it on a tablet: the root on screen, the welcome page
// shown first and left with Get Started, then the teacher workspace. The bar items come back
// enabled after the welcome page, a tap on "+" shows its sheet from the item, and its two buttons
// lead to the enrolment code entry and to the container's course creation.

#include "TeacherScreensTest.h"
#include "TeacherTaps.h"
#include "../../../platform/QuartzCore/GoldenImage.h"

#include "Shell/Root/EDWelcomeViewController.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/_UIAlertWindow.h"

using namespace lumora::test;

class EDTeacherAddCourseSheetTest : public TeacherScreensTest {
protected:
  void TearDown() override {
    if (const auto sheet = dashboard ? dashboard->addCourseActionSheet() : nullptr)
      sheet->dismissWithClickedButtonIndexAnimated(sheet->cancelButtonIndex(), false);
    if (window) window->setRootViewController(nullptr);
    dashboard.reset();
    TeacherScreensTest::TearDown();
  }

  // The root on screen as at launch, the welcome page up first and left as a user leaves it.
  void launchPastTheWelcomePage() {
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("EDWelcomeScreenVersion"));
    ASSERT_TRUE(EDWelcomeViewController::shouldShowWelcomeScreen());
    dashboard = launchToTeacherWorkspace();
    ASSERT_TRUE(dashboard);
    const auto root = EDRootViewController::sharedInstance();
    const auto welcome = std::dynamic_pointer_cast<EDWelcomeViewController>(root->presentedViewController());
    ASSERT_TRUE(welcome);
    tapView(welcome->getStartedButton());
    ASSERT_TRUE(runUntil([&] { return !root->presentedViewController(); }, 0.1));
    settle();
  }
  void tapView(const UIViewPtr &view) {
    tapMiddleOfView(view, [this](double seconds) { advance(seconds); });
    processEvents();
  }
  // The library container's bar, which shows the dashboard's items.
  UINavigationBarPtr dashboardBar() { return dashboard->navigationController()->navigationController()->navigationBar(); }
  // The sheet's buttons as the popover shows them (Cancel has none there).
  UIButtonPtr sheetButton(NSInteger index) {
    const auto sheet = dashboard->addCourseActionSheet();
    return sheet ? sheet->buttonAtIndex(index) : nullptr;
  }
  void openSheet() {
    tapView(dashboard->addCourseButton()->view());
    settle();
  }

  std::shared_ptr<EDTeacherDashboardViewController> dashboard;
};

// The bar's items are drawn enabled once the welcome page has gone, and "+" shows its sheet.
TEST_F(EDTeacherAddCourseSheetTest, PlusShowsItsSheetAfterTheWelcomePage) {
  launchPastTheWelcomePage();
  const auto plus = dashboard->addCourseButton();
  ASSERT_TRUE(plus->view()) << "the + item is on no bar";
  EXPECT_TRUE(plus->isEnabled());
  EXPECT_TRUE(dashboard->catalogButton()->isEnabled());
  const auto bar = dashboardBar();
  const CGRect frame = bar->convertRectToView(bar->bounds(), nullptr);
  const QRect area(int(frame.origin.x), int(frame.origin.y), int(frame.size.width), int(frame.size.height));
  EXPECT_TRUE(matchesGolden(screenPicture(*window).copy(area), QStringLiteral("dashboard-bar-after-welcome"),
                            QStringLiteral("teacher")));

  openSheet();
  const auto sheet = dashboard->addCourseActionSheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(sheet->isVisible());
  ASSERT_TRUE(sheet->window()) << "the sheet is on no window";
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Enroll in a Course");
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Create a Course");
  // While it shows, the Catalog tap is ignored.
  dashboard->catalogTap();
  EXPECT_FALSE(EDRootViewController::sharedInstance()->showingStore());
}

// Enroll asks for the enrolment code; Create hands over to the container; both give the bar back.
TEST_F(EDTeacherAddCourseSheetTest, TheSheetsButtonsEnrollOrCreate) {
  launchPastTheWelcomePage();
  openSheet();
  ASSERT_TRUE(sheetButton(0));
  tapView(sheetButton(0));
  settle();
  EXPECT_FALSE(dashboard->addCourseActionSheet());
  const auto code = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
  ASSERT_TRUE(code);
  EXPECT_EQ(code->title(), NSLocalizedString(QStringLiteral("EnrollCodeEntryTitle")));
  code->dismissWithClickedButtonIndexAnimated(code->cancelButtonIndex(), false);
  settle();
  EXPECT_TRUE(dashboard->addCourseButton()->isEnabled());

  // Create goes to the container, which signs the teacher in before the wizard; meanwhile the
  // spinner stands in for "+", which comes back when the container is done.
  openSheet();
  ASSERT_TRUE(sheetButton(1));
  tapView(sheetButton(1));
  settle();
  EXPECT_FALSE(dashboard->addCourseActionSheet());
  ASSERT_TRUE(runUntil(
      [&] {
        const auto left = dashboard->navigationItem()->leftBarButtonItems();
        return std::find(left.begin(), left.end(), dashboard->addCourseButton()) != left.end() &&
               dashboard->addCourseButton()->isEnabled();
      },
      0.1));
  EXPECT_TRUE(dashboard->addCourseButton()->isEnabled());
  EXPECT_TRUE(dashboard->catalogButton()->isEnabled());
}

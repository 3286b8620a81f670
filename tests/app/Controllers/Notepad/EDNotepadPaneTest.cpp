// The notepad pane: the switch's width by idiom, the content and the footer hanging under it, the
// update time from the stored refresh date (following the sync's notification on the main thread)
// and the footer's two lines; and the pane the real study screen builds through the installers.

#include "../LaunchedScreens.h"
#include "../Notebook/NotebookScenarioTest.h"

#include "Controllers/Notepad/EDNotepadPane.h"
#include "Controllers/Posts/EDNotepadViewController.h"
#include "Controllers/Posts/EDUserPostsViewController.h"

#include "Model/EDAssignment.h"
#include "Model/EDPost.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Sync/EDEnhancedCourseSync.h"

#include "Device/QVDevice.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <thread>

using namespace lumora::test;

class EDNotepadPaneTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
  }
  void TearDown() override {
    NSUserDefaults::resetStandardUserDefaults();
    QV::testing::resetDeviceAnswers();
    LumoraTest::TearDown();
  }
  void switchTo(const QString &device) {
    useDevice(device);
    QV::testing::resetDeviceAnswers();
  }
  static std::shared_ptr<EDNotepadPane> pane(const CGRect &frame) {
    return std::static_pointer_cast<EDNotepadPane>(EDNotepadPane::viewWithFrame(frame));
  }
};

// The switch is 212 wide on the phone, the pane's width on the tablet when its own is out of
// 100...W; the content runs from 6 under it to the bottom; its views fill it; the footer hangs
// under the pane.
TEST_F(EDNotepadPaneTest, LayoutByIdiom) {
  switchTo(QStringLiteral("phone"));
  auto phone = pane(CGRectMake(0, 0, 320, 500));
  phone->setTopOffset(28);
  phone->layoutIfNeeded();
  ASSERT_TRUE(phone->doneButton());
  EXPECT_EQ(phone->doneButton()->frame(), CGRectMake(12, 28, 34, 30));
  EXPECT_EQ(phone->segmentedControl()->frame().size.width, 212);
  EXPECT_EQ(phone->segmentedControl()->frame().origin, CGPointMake(54, 28));
  EXPECT_EQ(phone->contentView()->frame().origin.y, CGRectGetMaxY(phone->segmentedControl()->frame()) + 6);
  EXPECT_EQ(CGRectGetMaxY(phone->contentView()->frame()), 500);
  EXPECT_EQ(phone->footerView()->frame(), CGRectMake(0, 500, 320, 44));
  auto list = std::make_shared<UIView>(CGRectMake(5, 5, 10, 10));
  phone->contentView()->addSubview(list);
  phone->setNeedsLayout();
  phone->layoutIfNeeded();
  EXPECT_EQ(list->frame(), phone->contentView()->bounds());

  switchTo(QStringLiteral("tablet"));
  auto narrow = pane(CGRectMake(0, 0, 90, 400));
  narrow->layoutIfNeeded();
  EXPECT_FALSE(narrow->doneButton());
  EXPECT_EQ(narrow->segmentedControl()->frame().size.width, 90);
  auto wide = pane(CGRectMake(0, 0, 320, 400));
  wide->layoutIfNeeded();
  const CGFloat own = wide->segmentedControl()->frame().size.width;
  EXPECT_TRUE(own >= 100 && own <= 320);
  EXPECT_NEAR(CGRectGetMidX(wide->segmentedControl()->frame()), 160, 0.5);
  EXPECT_EQ(wide->segmentedControl()->selectedSegmentIndex(), 0);
}

// No stored refresh: the update line stays empty. A stored one reads as the update time and
// follows the sync's notification, posted from another thread, on the main thread later.
TEST_F(EDNotepadPaneTest, UpdateTimeAndFooterLines) {
  switchTo(QStringLiteral("tablet"));
  auto p = pane(CGRectMake(0, 0, 320, 400));
  const auto footer = p->notepadFooterView();
  EXPECT_TRUE(footer->updateLabel()->text().isEmpty());

  NSUserDefaults::standardUserDefaults()->setObject(
      QVariant::fromValue(NSDate::dateWithTimeIntervalSinceReferenceDate(kVirtualStart - 30)),
      kEDLastLiveCourseRefreshTimeKey);
  std::thread([] {
    NSNotificationCenter::defaultCenter()->postNotificationName(kEDLastLiveCourseRefreshTimeDidChange, nullptr);
  }).join();
  EXPECT_TRUE(footer->updateLabel()->text().isEmpty());
  processEvents();
  EXPECT_EQ(footer->updateLabel()->text(), QStringLiteral("Updated Just Now"));
  advance(200);
  p->updateLastRefreshTime();
  EXPECT_EQ(footer->updateLabel()->text(), QStringLiteral("Updated 3 minutes ago"));

  // One line centred while the unread count is hidden; two lines when it shows.
  p->layoutIfNeeded();
  footer->unreadLabel()->setHidden(true);
  footer->setNeedsLayout();
  footer->layoutIfNeeded();
  EXPECT_EQ(footer->updateLabel()->frame().origin.y, std::floor((44 - footer->updateLabel()->frame().size.height) / 2));
  footer->unreadLabel()->setText(QStringLiteral("3 Unread"));
  footer->unreadLabel()->setHidden(false);
  footer->setNeedsLayout();
  footer->layoutIfNeeded();
  EXPECT_EQ(footer->updateLabel()->frame().origin.y, 8);
  EXPECT_EQ(CGRectGetMaxY(footer->unreadLabel()->frame()), 44 - 8);
  EXPECT_EQ(footer->unreadLabel()->frame().size.width, 300);
}

// The container turns only on the tablet.
TEST_F(EDNotepadPaneTest, ContainerOrientations) {
  switchTo(QStringLiteral("phone"));
  EXPECT_EQ(EDNotepadViewController().supportedInterfaceOrientations(), NSUInteger(UIInterfaceOrientationMaskPortrait));
  switchTo(QStringLiteral("tablet"));
  EXPECT_EQ(EDNotepadViewController().supportedInterfaceOrientations(), NSUInteger(UIInterfaceOrientationMaskAll));
}

class EDNotepadInStudyScreenTest : public NotebookScenarioTest {};

// The real study screen builds its notepad from the installed pane, puts its unread count in the
// pane's footer and sizes it 320 wide, 44 short of the screen, on the tablet; its lists hold only
// the live courses' posts and assignments.
TEST_F(EDNotepadInStudyScreenTest, TheStudyScreenBuildsThePane) {
  LaunchedScreens screens;
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary("tablet", {}));
  auto root = std::make_shared<EDRootViewController>();
  EDRootViewController::setSharedInstance(root);
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  window->layoutIfNeeded();
  advance(1);
  const auto study = root->studyViewController();
  ASSERT_TRUE(study);
  const auto pane = std::dynamic_pointer_cast<EDNotepadPane>(study->notepadView());
  ASSERT_TRUE(pane);
  EXPECT_FALSE(pane->doneButton());
  EXPECT_EQ(pane->frame().size.width, EDStudyViewController::kNotepadWidth);
  EXPECT_EQ(pane->frame().size.height, study->view()->bounds().size.height - 44);
  EXPECT_GT(pane->topOffset(), 0);

  // Only the live courses' rows: c2's posts and assignments (one overdue, one due this week), not
  // those of c3, which is out of session; the footer counts c2's two unread posts.
  const auto ids = [](const std::shared_ptr<EDUserListViewController> &list) {
    QStringList out;
    const auto results = list->fetchedResultsController();
    for (const auto &object : results->fetchedObjects()) {
      if (const auto p = std::dynamic_pointer_cast<EDPost>(object)) out << p->postID();
      if (const auto a = std::dynamic_pointer_cast<EDAssignment>(object)) out << a->assignmentID();
    }
    out.sort();
    return out;
  };
  study->switchNotepadContentViewControllerWithType(0);
  window->layoutIfNeeded();
  EXPECT_EQ(ids(study->userPostsViewController()), (QStringList{"c2-p1", "c2-p2"}));
  study->switchNotepadContentViewControllerWithType(1);
  window->layoutIfNeeded();
  EXPECT_EQ(ids(study->userAssignmentsViewController()), (QStringList{"c2-a1", "c2-a2"}));
  study->refreshNotepadUnreadCount();
  EXPECT_FALSE(pane->unreadLabel()->isHidden());
  EXPECT_EQ(pane->unreadLabel()->text(), QStringLiteral("2 Unread"));
}

// The teacher menu, its avatar button and the inbox of hand-off alerts, from the teacher scenario's
// alerts through the real session and the fixture's alert routes. The photo flow is a double set
// through its maker (a later issue's screen).

#include "TeacherScreensTest.h"
#include "../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/EDTeacherAvatarButton.h"
#include "Controllers/Teacher/EDTeacherDashboardMenuViewController.h"
#include "Controllers/Teacher/EDTeacherInboxViewController.h"
#include "Controllers/Teacher/LMRPhotoUtil.h"
#include "Shell/Views/EDBadgeView.h"
#include "Teacher/LMRAlert.h"
#include "Teacher/LMRTeacher.h"

#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

using namespace lumora::test;

namespace {
class EDTeacherMenuTest_PhotoUtil : public LMRPhotoUtil {
public:
  void setImageURL(const QString &url) override { imageURL = url; }
  void presentActionSheetPopoverFromRect(const CGRect &, const UIViewPtr &, const UIViewControllerPtr &) override {
    ++presented;
  }
  QString imageURL;
  int presented = 0;
};
} // namespace

class EDTeacherMenuAndInboxTest : public TeacherScreensTest {
protected:
  void TearDown() override {
    LMRPhotoUtil::setMaker({});
    TeacherScreensTest::TearDown();
  }
  // A navigation controller holding `root` in a window of that size.
  void show(const UIViewControllerPtr &root, CGSize size) {
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, size.width, size.height));
    navigation = std::make_shared<UINavigationController>(root);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    settle();
  }
  std::shared_ptr<EDTeacherInboxAlertTableViewController> showInbox() {
    auto inbox = EDTeacherInboxViewController::make();
    show(inbox, EDTeacherInboxViewController::kInboxSize);
    return inbox->inboxTableVC();
  }
  std::shared_ptr<LMRAlert> alertWithId(const QString &id) {
    for (const auto &alert : EDTeacherInboxAlertTableViewController::currentAlerts())
      if (alert->alertId() == id) return alert;
    return nullptr;
  }
  QStringList alertIds() {
    QStringList ids;
    for (const auto &alert : EDTeacherInboxAlertTableViewController::currentAlerts())
      ids << alert->alertId();
    return ids;
  }

  std::shared_ptr<UINavigationController> navigation;
};

TEST_F(EDTeacherMenuAndInboxTest, TheAvatarButtonSizesItselfByCountAndName) {
  struct Case {
    NSUInteger count;
    const char *name;
    CGFloat gap;
    bool badge;
  } cases[] = {{0, "Ada Lumen", 7, false}, {3, "Ada Lumen", 10, true}, {0, "", 0, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto button = EDTeacherAvatarButton::make(CGRectZero, c.count, QString::fromUtf8(c.name));
    button->sizeToFit();
    button->layoutIfNeeded();
    const CGSize size = button->frame().size;
    EXPECT_EQ(size.height, EDTeacherAvatarButton::kAvatarSize);
    EXPECT_EQ(button->badge()->isHidden(), !c.badge);
    if (QByteArray(c.name).isEmpty()) {
      EXPECT_EQ(size.width, EDTeacherAvatarButton::kAvatarSize);
    } else {
      EXPECT_EQ(button->nameLabel()->frame().origin.x, EDTeacherAvatarButton::kAvatarSize + c.gap);
    }
  }
}

TEST_F(EDTeacherMenuAndInboxTest, TheMenuCountsTheNewAlertsInItsInboxRow) {
  EXPECT_EQ(EDTeacherMenuView::newAlertsText(0), "");
  EXPECT_EQ(EDTeacherMenuView::newAlertsText(1), "1 new");
  EXPECT_EQ(EDTeacherMenuView::newAlertsText(5), "5 new");
  auto menu = EDTeacherDashboardMenuViewController::make();
  show(menu, EDTeacherDashboardMenuViewController::kMenuSize);
  EXPECT_EQ(menu->preferredContentSize(), EDTeacherDashboardMenuViewController::kMenuSize);
  EXPECT_EQ(menu->teacherMenuView()->inboxButton()->rightTitleText(), "8 new");
  EXPECT_TRUE(menu->teacherMenuView()->avatarView()->avatarImage()) << "the inline picture";
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("menu"), QStringLiteral("teacher")));

  menu->inboxTapped();
  settle();
  EXPECT_EQ(navigation->topViewController(), menu->inboxViewController());
  EXPECT_EQ(menu->inboxViewController()->navigationItem()->title(), "Inbox (8)");
}

// One row per alert of every kind, the buttons by kind, the two-line text taller.
TEST_F(EDTeacherMenuAndInboxTest, TheInboxListsEveryKindWithItsButtons) {
  const auto table = showInbox();
  EXPECT_EQ(table->tableView()->numberOfRowsInSection(0), 8);
  struct Row {
    int row;
    bool accept, decline;
    const char *acceptTitle;
  } rows[] = {{0, true, true, "Accept"}, {1, true, true, "Accept"}, {2, true, true, "Accept"},
              {3, true, false, "Dismiss"}, {4, true, false, "Dismiss"}, {5, false, false, ""},
              {6, true, false, "Dismiss"}, {7, true, true, "Accept"}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.row);
    table->tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath::indexPathForRow(r.row, 0),
                                                                       UITableViewScrollPositionNone, false);
    window->layoutIfNeeded();
    const auto cell = std::dynamic_pointer_cast<EDInboxAlertCell>(
        table->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r.row, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(!cell->acceptButton()->isHidden(), r.accept);
    EXPECT_EQ(!cell->declineButton()->isHidden(), r.decline);
    if (r.accept) {
      EXPECT_EQ(cell->acceptButton()->titleForState(UIControlStateNormal), QLatin1String(r.acceptTitle));
    }
  }
  EXPECT_FALSE(EDInboxAlertCell::actionText(alertWithId("a7"))) << "an unknown kind has no text";
  EXPECT_EQ(EDInboxAlertCell::heightForData(alertWithId("a3"), 290), EDInboxAlertCell::kBaseHeight);
  EXPECT_GT(EDInboxAlertCell::heightForData(alertWithId("a2"), 120), EDInboxAlertCell::kBaseHeight);
  table->tableView()->setContentOffset(CGPointZero);
  settle();
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("inbox"), QStringLiteral("teacher")));
}

// Decline and dismiss reach the fixture, which drops the alert; the teacher fetched again, the
// rows go. A failed action leaves the alert where it was and says nothing.
TEST_F(EDTeacherMenuAndInboxTest, DeclinesAndDismissesLeaveTheInbox) {
  const auto table = showInbox();
  const QString alerts = QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/alerts/*");
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "*", alerts, teacherFault(TeacherErrorScenario::ServerError));
  table->didDeclineAlert(alertWithId("a0"));
  settle();
  refetchTeacher();
  settle();
  EXPECT_TRUE(alertIds().contains("a0"));
  EXPECT_FALSE(_UIAlertWindow::top());
  server->clearFaults();

  table->didDeclineAlert(alertWithId("a0"));
  table->didAcceptAlert(alertWithId("a4")); // a declined transfer: Dismiss
  settle();
  refetchTeacher();
  settle();
  EXPECT_EQ(alertIds(), (QStringList{"a1", "a2", "a3", "a5", "a6", "a7"}));
  EXPECT_EQ(table->tableView()->numberOfRowsInSection(0), 6);
  EXPECT_EQ(table->oldAlerts().size(), 6);
}

// The photo flow opens from the avatar with the inline picture; a new photo goes to the server
// on a copy of the teacher, and a failed update leaves the session's teacher and says so.
TEST_F(EDTeacherMenuAndInboxTest, TheProfilePhotoChangesThroughTheFlow) {
  std::shared_ptr<EDTeacherMenuTest_PhotoUtil> flow;
  LMRPhotoUtil::setMaker([&] { return flow = std::make_shared<EDTeacherMenuTest_PhotoUtil>(); });
  auto menu = EDTeacherDashboardMenuViewController::make();
  show(menu, EDTeacherDashboardMenuViewController::kMenuSize);
  menu->avatarViewDidTapAvatarPhotoFromRect(menu->teacherMenuView()->avatarView(), CGRectMake(0, 0, 80, 80));
  ASSERT_TRUE(flow);
  EXPECT_EQ(flow->presented, 1);
  EXPECT_TRUE(flow->image()) << "the inline picture is offered for editing";

  const QString before = LMRQXSession::sharedInstance()->teacher()->imageURL();
  const QString teacherPath = QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/teachers/5150");
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", teacherPath,
                   teacherFault(TeacherErrorScenario::ServerError));
  menu->didUpdatePhoto(flow.get(), nullptr);
  ASSERT_TRUE(runUntil([] { return bool(_UIAlertWindow::top()); }, 0.1));
  EXPECT_EQ(LMRQXSession::sharedInstance()->teacher()->imageURL(), before);
}

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../../Shell/Views/ShellViewsPictures.h"
#include "EDInfoPagesFixture.h"
#include "FakeCalendarStore.h"
#include "ServiceRegistryScope.h"

#include "Controllers/Courses/EDMaterialsSettingsView.h"
#include "Controllers/Notebook/EDCalendarUtil.h"
#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSLocalizedString.h"
#include "Model/EDAssignment.h"
#include "Model/EDPost.h"

#include "SystemConfiguration/SCNetworkReachability.h"

using namespace lumora::test;

namespace {

class EDMaterialsSettingsViewTest_Host : public EDMaterialsSettingsViewDelegate {
public:
  int subscriptionChanges = 0, autodownloadChanges = 0, watched = 0, unwatched = 0, dismissed = 0;
  void materialSettingsViewSubscriptionChanged(EDMaterialsSettingsView *) override { ++subscriptionChanges; }
  void materialSettingsViewAutodownloadChanged(EDMaterialsSettingsView *) override { ++autodownloadChanges; }
  void materialSettingsViewMarkAllWatched(EDMaterialsSettingsView *) override { ++watched; }
  void materialSettingsViewMarkAllUnwatched(EDMaterialsSettingsView *) override { ++unwatched; }
  void materialSettingsViewDismiss(EDMaterialsSettingsView *) override { ++dismissed; }
};

} // namespace

class EDMaterialsSettingsViewTest : public InfoPagesTest {
protected:
  void TearDown() override {
    if (observer) NSNotificationCenter::defaultCenter()->removeObserver(observer);
    panel.reset();
    EXPECT_TRUE(runUntil([] { return EDCalendarUtil::isCourseWideQueueIdle(); }, 0));
    platform::setNetworkStatus(2);
    InfoPagesTest::TearDown();
  }
  void openPanel(const std::shared_ptr<EDBaseCourse> &c, CGFloat width = 320) {
    panel = EDMaterialsSettingsView::viewWithFrame(CGRectMake(0, 0, width, 500));
    panel->setSettingsDelegate(host);
    panel->setCourse(c);
    panel->layoutIfNeeded();
  }
  void toggle(const UISwitchPtr &control, UIControlEvents events = UIControlEventValueChanged) {
    control->setOn(!control->isOn());
    control->sendActionsForControlEvents(events);
    processEvents();
  }
  void listen() {
    observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        EDCourseSettingsSubscriptionDidChangeNotification, {}, NSNotificationDelivery(),
        [this](const NSNotification &n) { posted.push_back(n.userInfo()); });
  }

  // The library synced on the device, c1 subscribed and stored.
  void syncWithSubscribedC1(const QString &device) {
    useInfoDevice(device);
    ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
    c1 = course(QStringLiteral("c1"));
    ASSERT_TRUE(c1);
    c1->setSubscribed(true);
    NSErrorPtr error;
    ASSERT_TRUE(moc()->save(&error));
  }

  std::shared_ptr<EDEnhancedCourse> c1;
  std::shared_ptr<EDMaterialsSettingsViewTest_Host> host = std::make_shared<EDMaterialsSettingsViewTest_Host>();
  EDMaterialsSettingsViewPtr panel;
  NSNotificationObserverToken observer;
  std::vector<QVariantMap> posted;
};

// A subscription change is saved once and told once; a new panel on the course shows it. Turning
// it off fades Auto Download out (the course itself clears its stored value on unsubscribing).
TEST_F(EDMaterialsSettingsViewTest, SubscriptionChangeIsSavedToldAndKept) {
  useInfoDevice(QStringLiteral("phone"));
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  const auto c1 = course(QStringLiteral("c1"));
  ASSERT_TRUE(c1);
  c1->setAutoDownload(true);
  NSErrorPtr error;
  ASSERT_TRUE(moc()->save(&error));
  const bool before = c1->subscribed();
  listen();
  openPanel(c1);
  EXPECT_EQ(panel->subscriptionSwitch()->isOn(), before);
  EXPECT_EQ(panel->subscriptionLabel()->text(), QStringLiteral("Get Updates"));
  toggle(panel->subscriptionSwitch());
  EXPECT_EQ(c1->subscribed(), !before);
  EXPECT_FALSE(moc()->hasChanges());
  EXPECT_EQ(host->subscriptionChanges, 1);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].value(EDCourseSettingsNotificationCourseIDKey).toString(), QStringLiteral("c1"));
  EXPECT_EQ(posted[0].value(EDCourseSettingsNotificationSubscribedKey).toBool(), !before);
  if (before) {
    // Now off: the row fades; the unsubscribed course no longer downloads by itself.
    EXPECT_FALSE(panel->autoDownloadSwitch()->isOn());
    EXPECT_FALSE(c1->autoDownload());
  }

  openPanel(c1);
  EXPECT_EQ(panel->subscriptionSwitch()->isOn(), !before);
  EXPECT_EQ(panel->subscribed(), !before);

  // The buttons go to the host.
  panel->markAllButtonWatched()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  panel->markAllButtonUnWatched()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  panel->doneAction();
  EXPECT_EQ(host->watched, 1);
  EXPECT_EQ(host->unwatched, 1);
  EXPECT_EQ(host->dismissed, 1);
}

// A save that fails is rolled back: the switch shows the stored value and nobody hears of it.
TEST_F(EDMaterialsSettingsViewTest, AFailedSaveRollsBack) {
  useInfoDevice(QStringLiteral("phone"));
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  const auto c1 = course(QStringLiteral("c1"));
  ASSERT_TRUE(c1);
  const bool stored = c1->subscribed();
  listen();
  openPanel(c1);
  // A course without its required identifier cannot be saved.
  c1->willChangeValueForKey(QStringLiteral("courseID"));
  c1->setPrimitiveValue(QVariant(), QStringLiteral("courseID"));
  c1->didChangeValueForKey(QStringLiteral("courseID"));
  toggle(panel->subscriptionSwitch());
  EXPECT_EQ(c1->subscribed(), stored);
  EXPECT_EQ(c1->courseID(), QStringLiteral("c1"));
  EXPECT_FALSE(moc()->hasChanges());
  EXPECT_EQ(panel->subscriptionSwitch()->isOn(), stored);
  EXPECT_EQ(host->subscriptionChanges, 0);
  EXPECT_TRUE(posted.empty());

  if (!stored) return;
  const bool autodownload = c1->autoDownload();
  c1->willChangeValueForKey(QStringLiteral("courseID"));
  c1->setPrimitiveValue(QVariant(), QStringLiteral("courseID"));
  c1->didChangeValueForKey(QStringLiteral("courseID"));
  toggle(panel->autoDownloadSwitch(), UIControlEventTouchUpInside);
  EXPECT_EQ(c1->autoDownload(), autodownload);
  EXPECT_EQ(panel->autoDownloadSwitch()->isOn(), autodownload);
  EXPECT_EQ(host->autodownloadChanges, 0);
}

// Without calendar permission the calendar switch snaps back, nothing is stored and the user is
// shown how to allow access; subscribed and offline, the note shows and pushes the description
// down, and going online hides it again.
TEST_F(EDMaterialsSettingsViewTest, CalendarSnapsBackAndTheOfflineNoteFollowsTheNetwork) {
  ScopedFake<FakeCalendarStore> store;
  store->setAuthorizationStatus(EKAuthorizationStatusDenied);
  ASSERT_NO_FATAL_FAILURE(syncWithSubscribedC1(QStringLiteral("tablet")));
  openPanel(c1, 400);
  const auto &calendar = panel->dueDateSwitch();
  ASSERT_TRUE(calendar->superview());
  EXPECT_EQ(panel->dueDateInfoLabel()->text(), QStringLiteral("Add assignment due dates to your calendar."));
  toggle(calendar);
  EXPECT_FALSE(calendar->isOn());
  EXPECT_FALSE(c1->addAssignmentsToCalendar());
  EXPECT_FALSE(moc()->hasChanges());
  EXPECT_FALSE(panel->updatingCalendar());
  const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), NSLocalizedString(QStringLiteral("NO_CALENDAR_ACCESS_TITLE")));
  alert->dismissWithClickedButtonIndexAnimated(1, false);
  processEvents();

  EXPECT_TRUE(panel->offlineLabel()->isHidden());
  const CGFloat online = panel->subscriptionInfoLabel()->frame().origin.y;
  platform::setNetworkStatus(0);
  panel->updateOfflineLabel();
  panel->layoutIfNeeded();
  EXPECT_FALSE(panel->offlineLabel()->isHidden());
  EXPECT_GT(panel->subscriptionInfoLabel()->frame().origin.y, online);
  EXPECT_EQ(host->subscriptionChanges, 1);
  platform::setNetworkStatus(2);
  panel->updateOfflineLabel();
  EXPECT_TRUE(panel->offlineLabel()->isHidden());
  EXPECT_EQ(host->subscriptionChanges, 2);
}

// With access the calendar switch runs the course's removal or addition in the background, the
// spinner and the footer standing in for the switch until the run ends; a panel closed meanwhile
// is left alone.
TEST_F(EDMaterialsSettingsViewTest, TheCalendarSwitchFillsAndEmptiesTheCalendarBehindTheSpinner) {
  ScopedFake<FakeCalendarStore> store;
  store->setAuthorizationStatus(EKAuthorizationStatusAuthorized);
  ASSERT_NO_FATAL_FAILURE(syncWithSubscribedC1(QStringLiteral("tablet")));
  // Two dated assignments; the sync found access granted, so the course's flag is on.
  auto post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, moc());
  post->setPostID(QStringLiteral("settings-post"));
  post->setCourse(c1);
  for (const char *id : {"settings-a1", "settings-a2"}) {
    auto assignment = NSEntityDescription::insertNewObjectForEntityForName<EDAssignment>(EDAssignment::entityName, moc());
    assignment->setAssignmentID(QString::fromLatin1(id));
    assignment->setMessage(QString::fromLatin1(id));
    assignment->setDueTime(NSDate(kVirtualStart + 7 * 86400));
    assignment->setPost(post);
  }
  NSErrorPtr error;
  ASSERT_TRUE(moc()->save(&error));
  const auto eventsOfC1 = [&] {
    int count = 0;
    for (const auto &event : store->events())
      if (event.URL.startsWith(QStringLiteral("lmr-assignment://c1/"))) ++count;
    return count;
  };
  const int dated = 2;
  EDCalendarUtil::addAssignmentsToCalendarForCourseID(QStringLiteral("c1"));
  ASSERT_TRUE(runUntil([&] { return EDCalendarUtil::isCourseWideQueueIdle() && eventsOfC1() == dated; }, 0));
  openPanel(c1, 400);
  const auto &calendar = panel->dueDateSwitch();
  ASSERT_TRUE(calendar->isOn());

  struct Step {
    const char *name;
    const char *turning, *done;
    int events;
  } steps[] = {
      {"off", "Removing due dates from your calendar\u2026", "Add assignment due dates to your calendar.", 0},
      {"on", "Adding due dates to your calendar\u2026", "Assignment due dates are in your calendar.", dated},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    toggle(calendar);
    EXPECT_EQ(c1->addAssignmentsToCalendar(), step.events != 0);
    EXPECT_FALSE(moc()->hasChanges());
    EXPECT_TRUE(panel->updatingCalendar());
    EXPECT_TRUE(calendar->isHidden());
    EXPECT_TRUE(panel->dueDateSpinner()->isAnimating());
    EXPECT_EQ(panel->dueDateInfoLabel()->text(), QString::fromUtf8(step.turning));
    ASSERT_TRUE(runUntil([&] { return !panel->updatingCalendar(); }, 0));
    EXPECT_EQ(eventsOfC1(), step.events);
    EXPECT_FALSE(calendar->isHidden());
    EXPECT_FALSE(panel->dueDateSpinner()->isAnimating());
    EXPECT_EQ(panel->dueDateInfoLabel()->text(), QString::fromUtf8(step.done));
  }

  toggle(calendar);
  panel.reset();
  ASSERT_TRUE(runUntil([] { return EDCalendarUtil::isCourseWideQueueIdle(); }, 0));
  processEvents();
  EXPECT_EQ(eventsOfC1(), 0);
}

class EDMaterialsSettingsViewGoldenTest : public EDMaterialsSettingsViewTest,
                                          public ::testing::WithParamInterface<const char *> {};

// The course layout (sections, calendar) on the device of the parameter.
TEST_P(EDMaterialsSettingsViewGoldenTest, CourseLayout) {
  const QString device = QString::fromLatin1(GetParam());
  useInfoDevice(device);
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  const auto c1 = course(QStringLiteral("c1"));
  c1->setSubscribed(true);
  NSErrorPtr error;
  ASSERT_TRUE(moc()->save(&error));
  openPanel(c1, 320);
  panel->setFrame({{0, 0}, {320, panel->contentSize().height}});
  panel->layoutIfNeeded();
  // The subscribed course's rows fade in.
  advance(0.5);
  processEvents();
  EXPECT_TRUE(matchesGolden(shell_views_test::composed(*panel, 1), QStringLiteral("settings-course-") + device,
                            QStringLiteral("course-views")));
}

INSTANTIATE_TEST_SUITE_P(Devices, EDMaterialsSettingsViewGoldenTest, ::testing::Values("phone", "tablet"));

#include "CourseDirectoryFixture.h"
#include "FixturePaths.h"
#include "ScenarioContentRoutes.h"
#include "StoreFixtureTest.h"

#include "Device/QVDevice.h"
#include "StudentFixtureRoutes.h"

#include "Controllers/Library/EDCourseLibrariesContainingViewController.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Search/EDEnrollViewController.h"
#include "Controllers/Teacher/EDTeacherCoursesViewController.h"
#include "Shell/Root/EDRootViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Network/EDStoreAccountController.h"
#include "Network/EDEnrollPreviewData.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRLiteCourse.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITextField.h"
#include "UIKit/_UIAlertWindow.h"

using namespace lumora::test;

namespace {

// The teacher dashboard's course list, which comes later: only what the container asks of it.
class EDContainerTestTeacherCourses : public EDTeacherCoursesViewController {
public:
  void showAddCourse() override { ++adds; }
  void setUseReducedWidthLayout(bool reduced) override { this->reduced = reduced; }
  void forceRefreshOfTeacherData() override { ++refreshes; }
  int adds = 0, refreshes = 0;
  bool reduced = false;
};

} // namespace

class EDCourseLibrariesContainingViewControllerTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    QString error;
    ASSERT_TRUE(server->loadScenario(fixturesDirectory() + QStringLiteral("/scenarios/library"), &error))
        << error.toStdString();
    addCourseDirectoryRoutes(*server);
    addScenarioContentRoutes(*server);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    EDCourseCoverCache::setSharedInstance(EDCourseCoverCache::open(dataDir()));
    // The study screen shows a confirmation the enrolment screens make: here it records the preview.
    EDEnrollViewController::setMaker([this](const std::shared_ptr<EDEnrollPreviewData> &preview) {
      confirmations.push_back(preview);
      return std::make_shared<EDEnrollViewController>();
    });
  }
  void TearDown() override {
    while (const auto alert = _UIAlertWindow::top()) {
      auto view = std::dynamic_pointer_cast<UIAlertView>(alert);
      if (!view) break;
      view->dismissWithClickedButtonIndexAnimated(view->cancelButtonIndex(), false);
      processEvents();
    }
    container.reset();
    EDEnrollViewController::setMaker({});
    EDRootViewController::setSharedInstance(nullptr);
    EDTeacherCoursesViewController::setMaker({});
    EDCourseCoverCache::setSharedInstance(nullptr);
    // A changed teacher course list asks the library for a course-list sync: clear it before the
    // library's queues are drained.
    if (const auto session = LMRQXSession::sharedInstance()) session->teacherSessionData()->setCurrentLiteCourses({});
    // Every queue the container's work may have started syncs on: none may run past the test.
    const auto library = EDCourseLibrary::sharedInstance();
    drainQueues({library->syncQueue(), library->serverCoursesSyncQueue(), library->serverCourseListSyncQueue(),
                 library->enhancedFeedParseQueue()});
    EDCourseLibrary::setSharedInstance(nullptr);
    EDStoreAccountController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    StoreTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }

  void makeContainer() {
    container = EDCourseLibrariesContainingViewController::make();
    container->view()->setFrame(CGRectMake(0, 0, 768, 1024));
  }
  void registerTeacherSide() {
    EDTeacherCoursesViewController::setMaker([this] {
      teacherCourses = std::make_shared<EDContainerTestTeacherCourses>();
      return teacherCourses;
    });
  }
  static std::shared_ptr<UIAlertView> topAlert() { return std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top()); }
  // Taps a button of the alert as a user would.
  void tap(const std::shared_ptr<UIAlertView> &alert, NSInteger index) {
    alert->buttonViewAtIndex(index)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // The alert animates away before the next one shows.
    advance(1.0);
    processEvents();
  }
  std::size_t codeLookups() const {
    std::size_t n = 0;
    for (const auto &r : server->requestsTo(QString::fromLatin1(FixtureHost::kDirectory)))
      n += r.path.endsWith(QStringLiteral("/lockup"));
    return n;
  }

  EDCourseLibrariesContainingViewControllerPtr container;
  std::shared_ptr<EDContainerTestTeacherCourses> teacherCourses;
  std::vector<std::shared_ptr<EDEnrollPreviewData>> confirmations;
};

// A phone shows the student library alone: no switch, no teacher list, no product label; the
// container's item mirrors the library's.
TEST_F(EDCourseLibrariesContainingViewControllerTest, APhoneShowsTheLibraryWithoutASwitch) {
  useDevice(QStringLiteral("phone"));
  QV::testing::resetDeviceAnswers();
  registerTeacherSide();
  LMRDefaultsTeacherStatus::setTeacher(true);
  makeContainer();
  EXPECT_FALSE(container->teacherCoursesSwitcher());
  EXPECT_FALSE(container->teacherCoursesViewController());
  EXPECT_FALSE(container->lumoraLabel());
  EXPECT_FALSE(teacherCourses);
  ASSERT_TRUE(container->libraryViewController());
  EXPECT_EQ(container->libraryViewController()->parentViewController(), container);
  EXPECT_EQ(container->libraryViewController()->view()->superview(), container->view());
  EXPECT_EQ(container->selectedViewController(), container->libraryViewController());
  // The library reaches the one cover cache, and others reach the library.
  EXPECT_EQ(EDLibraryViewController::sharedInstance(), container->libraryViewController());
  EXPECT_EQ(container->libraryViewController()->coverCache(), EDCourseCoverCache::sharedInstance());
  EXPECT_EQ(container->containerNavigationItem()->titleView(),
            container->libraryViewController()->navigationItem()->titleView());
}

// On a pad a student sees the product name as title; a teacher sees the switch with "My Courses"
// chosen on the first look, and the choice is kept when the item is built again.
TEST_F(EDCourseLibrariesContainingViewControllerTest, ATabletShowsTheLabelToStudentsAndMyCoursesToTeachers) {
  useDevice(QStringLiteral("tablet"));
  QV::testing::resetDeviceAnswers();
  registerTeacherSide();
  makeContainer();
  ASSERT_TRUE(container->lumoraLabel());
  EXPECT_EQ(container->lumoraLabel()->text(), NSLocalizedString(QStringLiteral("Lumora")));
  EXPECT_EQ(container->containerNavigationItem()->titleView(), container->lumoraLabel());
  EXPECT_TRUE(container->teacherCoursesSwitcher()->isHidden());
  EXPECT_EQ(container->selectedViewController(), container->libraryViewController());
  EXPECT_EQ(container->teacherCoursesSwitcher()->frame().size.width, 226);

  container.reset();
  LMRDefaultsTeacherStatus::setTeacher(true);
  makeContainer();
  const auto switcher = container->teacherCoursesSwitcher();
  EXPECT_EQ(container->containerNavigationItem()->titleView(), switcher);
  EXPECT_FALSE(switcher->isHidden());
  EXPECT_EQ(switcher->selectedSegmentIndex(), 1);
  EXPECT_EQ(container->teacherNavigationController()->parentViewController(), container);
  EXPECT_FALSE(container->libraryViewController()->parentViewController());
  EXPECT_EQ(switcher->titleForSegmentAtIndex(1), NSLocalizedString(QStringLiteral("My Courses")));

  // "All Courses" stays chosen through later rebuilds.
  switcher->setSelectedSegmentIndex(0);
  switcher->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(container->libraryViewController()->parentViewController(), container);
  container->containerNavigationItem();
  EXPECT_EQ(switcher->selectedSegmentIndex(), 0);
  container->reduceTeacherCourseListUI(true);
  EXPECT_TRUE(teacherCourses->reduced);
}

// A code that cannot be one is refused before any request; a good one goes to the directory and
// its preview to the confirmation.
TEST_F(EDCourseLibrariesContainingViewControllerTest, EnrolmentCodesAreCheckedThenPreviewed) {
  useDevice(QStringLiteral("tablet"));
  QV::testing::resetDeviceAnswers();
  makeContainer();
  struct Case {
    const char *typed;
    bool valid;
  };
  for (const Case &c : {Case{"abc-123", false}, Case{"        ", false}, Case{"PHOTO 2014-LUM", true}}) {
    SCOPED_TRACE(c.typed);
    container->libraryViewController()->enrollInACourse();
    const auto entry = topAlert();
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry, container->enterCodeAlert());
    EXPECT_EQ(entry->title(), NSLocalizedString(QStringLiteral("EnrollCodeEntryTitle")));
    EXPECT_EQ(entry->alertViewStyle(), UIAlertViewStylePlainTextInput);
    entry->textFieldAtIndex(0)->setText(QString::fromLatin1(c.typed));
    tap(entry, 1);
    EXPECT_FALSE(container->enterCodeAlert());
    if (!c.valid) {
      const auto refusal = topAlert();
      ASSERT_TRUE(refusal);
      EXPECT_EQ(refusal->message(), NSLocalizedString(QStringLiteral("InvalidEnrollCodeMessage")));
      EXPECT_EQ(codeLookups(), 0u);
      tap(refusal, 0);
      continue;
    }
    ASSERT_TRUE(runUntil([&] { return !confirmations.empty(); }, 0));
    ASSERT_EQ(confirmations.size(), 1u);
    EXPECT_TRUE(confirmations[0]);
    EXPECT_EQ(codeLookups(), 1u);
    EXPECT_EQ(server->requestsTo(QString::fromLatin1(FixtureHost::kDirectory)).back().path,
              "/Servalon/QXDirectory.svx/ra/directory/courses/PHOTO2014LUM/lockup");
    EXPECT_FALSE(container->enrollPreviewRequest());
  }
  // Cancel sends nothing.
  container->enrollCourseWithCompletionHandler({});
  tap(topAlert(), 0);
  EXPECT_EQ(codeLookups(), 1u);
}

// At the course limit only the alert shows, and the completion runs once, when it is dismissed.
TEST_F(EDCourseLibrariesContainingViewControllerTest, TheCourseLimitAlertsAndCompletesOnce) {
  useDevice(QStringLiteral("tablet"));
  QV::testing::resetDeviceAnswers();
  makeContainer();
  LMRLiteCourseList owned;
  for (int i = 0; i < 12; ++i) {
    auto course = std::make_shared<LMRLiteCourse>();
    course->setId(QStringLiteral("t%1").arg(i));
    course->setTeacherRole(QStringLiteral("owner"));
    owned.append(course);
  }
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentLiteCourses(owned);
  int completions = 0;
  server->clearRequests();
  container->createCourseWithCompletionHandler([&] { ++completions; });
  const auto alert = topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), NSLocalizedString(QStringLiteral("Course limit reached.")));
  EXPECT_TRUE(alert->message().contains(QStringLiteral("12")));
  EXPECT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(completions, 0);
  tap(alert, 0);
  processEvents();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(server->requestCount(), 0);
}

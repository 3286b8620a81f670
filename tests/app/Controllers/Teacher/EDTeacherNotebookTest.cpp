// The teacher course container over the teacher scenario: it fetches the course before it pushes
// itself, tells its delegate 0, 1 or 2, hands course updates to its teacher tabs, and routes
// navigation URLs to the tab they name.

#include "TeacherScreensTest.h"

#include "Controllers/Notes/EDNotesPageViewController.h"
#include "Controllers/Teacher/EDTeacherNotebookViewController.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialsViewController.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Sync/EDMaterialManager.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRCourseService.h"

#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarController.h"

using namespace lumora::test;

namespace {

struct OpenRecorder : EDTeacherNotebookViewControllerDelegate {
  void teacherNotebookViewControllerDidAttemptToOpenCourseIDWithStatus(const EDTeacherNotebookViewControllerPtr &,
                                                                       const QString &courseID, int status) override {
    ids << courseID;
    statuses << status;
  }
  QStringList ids;
  QList<int> statuses;
};

class EDTeacherNotebookTest : public TeacherScreensTest {
protected:
  void SetUp() override {
    TeacherScreensTest::SetUp();
    listCourses();
    recorder = std::make_shared<OpenRecorder>();
    navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
  }
  void TearDown() override {
    platform::setNetworkStatus(2);
    container.reset();
    navigation.reset();
    EDMaterialManager::setSharedInstance(nullptr);
    LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(nullptr);
    TeacherScreensTest::TearDown();
  }

  static std::shared_ptr<EDUINavigationURL> url(const QString &courseID, const QString &options = QString()) {
    return EDUINavigationURL::uiNavigationURLWithCourseIDOptions(courseID, options);
  }
  // Made as the study container makes it; runs until the delegate heard the outcome.
  void open(const std::shared_ptr<EDUINavigationURL> &target, const UINavigationControllerPtr &presenting) {
    container = EDTeacherNotebookViewController::make(target, presenting, recorder, true);
    ASSERT_TRUE(container);
    ASSERT_TRUE(runUntil([&] { return !recorder->statuses.isEmpty(); }, 0));
    processEvents();
  }
  QStringList courseGets() const {
    QStringList paths;
    for (const auto &r : server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)))
      if (r.method == "GET" && r.path.contains(QStringLiteral("/courses/"))) paths << r.path;
    return paths;
  }

  std::shared_ptr<OpenRecorder> recorder;
  UINavigationControllerPtr navigation;
  EDTeacherNotebookViewControllerPtr container;
};

TEST_F(EDTeacherNotebookTest, TheFetchedCourseIsPushedThenReportedAndItsTabsAreTold) {
  open(url(QStringLiteral("c1"), QStringLiteral("tab=materials")), navigation);
  EXPECT_EQ(recorder->statuses, QList<int>{0});
  EXPECT_EQ(recorder->ids, QStringList{QStringLiteral("c1")});
  ASSERT_TRUE(container->course());
  EXPECT_EQ(container->course()->externalId(), QStringLiteral("c1"));
  EXPECT_EQ(LMRQXSession::currentCourse(), container->course());
  EXPECT_EQ(navigation->topViewController(), container);
  EXPECT_FALSE(container->presentingNavigationController());
  // The Materials tab read the course it was told of.
  EXPECT_EQ(container->materialsVC()->courseMaterials()->size(), container->course()->materialsSortedByRank().size());

  // The tabs, in their order, and the URL's tab once the container shows.
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
  window->setRootViewController(navigation);
  window->makeKeyAndVisible();
  settle();
  const auto tabs = container->tabController()->viewControllers();
  ASSERT_EQ(tabs.size(), 5u);
  EXPECT_EQ(tabs[0], container->infoVC());
  EXPECT_EQ(tabs[1], container->postsVC());
  EXPECT_EQ(tabs[2], container->notesVC());
  EXPECT_EQ(tabs[3], container->materialsVC());
  EXPECT_EQ(tabs[4], container->adminVC());
  EXPECT_EQ(container->tabController()->selectedIndex(), 3u);
  EXPECT_FALSE(container->navigationURL());

  // A write elsewhere refetches the course: the session's notice reaches the Materials tab.
  const auto before = container->materialsVC()->courseMaterials();
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(LMRCourse::initWithCourse(container->course()));
  processEvents();
  EXPECT_NE(container->materialsVC()->courseMaterials(), before);
}

TEST_F(EDTeacherNotebookTest, AControllerGoneBeforeTheFetchEndsIsNotPushedButStillHearsZero) {
  std::weak_ptr<UINavigationController> gone;
  {
    auto temporary = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    gone = temporary;
    container = EDTeacherNotebookViewController::make(url(QStringLiteral("c1")), temporary, recorder, false);
  }
  EXPECT_TRUE(gone.expired());
  ASSERT_TRUE(runUntil([&] { return !recorder->statuses.isEmpty(); }, 0));
  EXPECT_EQ(recorder->statuses, QList<int>{0});
  EXPECT_TRUE(container->course());
}

// Offline gives 1; a server failure and a course that is none of the teacher's give 2, the last
// without asking the server anything.
TEST_F(EDTeacherNotebookTest, FailedOpeningsReportOneOrTwo) {
  struct Case {
    const char *name;
    QString courseID;
    int network;
    bool serverFails;
    int status;
    bool asksServer;
  };
  const Case cases[] = {
      {"offline", QStringLiteral("c1"), 0, false, 1, false},
      {"server error", QStringLiteral("c1"), 2, true, 2, true},
      {"not the teacher's", QStringLiteral("nope"), 2, false, 2, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    recorder = std::make_shared<OpenRecorder>();
    server->clearRequests();
    platform::setNetworkStatus(c.network);
    if (c.serverFails)
      server->setFault(QLatin1String(FixtureHost::kTeacherPod), "GET",
                       QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses/") + c.courseID,
                       FixtureFault::withStatus(500));
    open(url(c.courseID), navigation);
    server->clearFaults();
    platform::setNetworkStatus(2);
    EXPECT_EQ(recorder->statuses, QList<int>{c.status});
    EXPECT_EQ(recorder->ids, QStringList{c.courseID});
    EXPECT_FALSE(container->course());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(!courseGets().isEmpty(), c.asksServer) << courseGets().join(u' ').toStdString();
    // The study container's alert for 1 is its own; nothing here raised one.
    while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top()))
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
  }
}

// The routing table: the first matching rule wins; "tab" values compare exactly; a URL naming no
// tab leaves the selection and gives no tab the URL. Off screen, a tab keeps the URL it was handed.
TEST_F(EDTeacherNotebookTest, NavigationURLsReachTheTabTheyName) {
  struct Case {
    const char *options;
    int tab; // -1: none
  };
  const Case cases[] = {
      {"tab=info", 0},        {"infoID=edit-outline", 0}, {"tab=posts", 1},       {"postID=p1", 1},
      {"topicID=t1", 1},      {"tab=posts&noteID=n1", 1}, {"tab=notes", 2},       {"noteID=n1", 2},
      {"tab=materials", 3},   {"materialID=m1", 3},       {"tab=admin", 4},       {"tab=students", 4},
      {"adminID=a1", 4},      {"tab=Materials", -1},      {"tab=calendar", -1},   {"", -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.options);
    recorder = std::make_shared<OpenRecorder>();
    // A course that is none of the teacher's opens nothing, and routes all the same.
    container = EDTeacherNotebookViewController::make(url(QStringLiteral("nope")), nullptr, recorder, false);
    container->openWithUINavigationURL(url(QStringLiteral("nope"), QStringLiteral("tab=admin")));
    const auto target = url(QStringLiteral("nope"), QLatin1String(c.options));
    container->openWithUINavigationURL(target);
    const std::vector<std::shared_ptr<EDTeacherViewController>> teacherTabs{
        container->infoVC(), container->postsVC(), nullptr, container->materialsVC(), container->adminVC()};
    EXPECT_EQ(int(container->tabController()->selectedIndex()), c.tab < 0 ? 4 : c.tab);
    for (int i = 0; i < 5; ++i) {
      if (!teacherTabs[std::size_t(i)]) continue;
      const auto pending = teacherTabs[std::size_t(i)]->navigationURL();
      if (i == c.tab) {
        EXPECT_EQ(pending, target) << i;
      } else {
        EXPECT_NE(pending, target) << i;
      }
    }
    ASSERT_TRUE(runUntil([&] { return !recorder->statuses.isEmpty(); }, 0));
    EXPECT_EQ(recorder->statuses, QList<int>{2});
  }
}

} // namespace

// The teacher course container over the teacher scenario: it fetches the course before it pushes
// itself, tells its delegate 0, 1 or 2, hands course updates to its teacher tabs, and routes
// navigation URLs to the tab they name. The scenario's drafts show in the Posts tab and reach the
// student's copy only once published.

#include "TeacherScreensTest.h"

#include "Controllers/Notes/EDNotesPageViewController.h"
#include "Controllers/Posts/EDPostsBrowseRootViewController.h"
#include "Controllers/Posts/EDPostsUberBrowseViewController.h"
#include "Controllers/Teacher/Admin/EDTeacherCourse.h"
#include "Controllers/Teacher/EDTeacherPost.h"
#include "Controllers/Teacher/Posts/EDTeacherPostsViewController.h"
#include "Controllers/Teacher/EDTeacherNotebookViewController.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialsViewController.h"
#include "Model/EDAssignment.h"
#include "Model/EDMaterial.h"
#include "Model/EDPost.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDMaterialManager.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRPost.h"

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

// The scenario's course holds two drafts: the Posts tab counts them under Drafts, and the student's
// copy never has them. Published (and the course refetched), one leaves the tab's drafts and reaches
// the student's next sync with its assignments (the deep link's marks, the due date, the
// materials); taken back to draft, it leaves the student's copy again.
TEST_F(EDTeacherNotebookTest, TheScenariosDraftsReachTheStudentOnlyWhilePublished) {
  addCourseDirectoryRoutes(*server, {teacher.store});
  const auto library = EDCourseLibrary::sharedInstance();
  library->setCourseSyncingSuspended(false);
  const auto settleStudent = [&] {
    EXPECT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
    waitForOtherThreads();
    processEvents();
  };
  library->syncQueue()->addOperation(
      std::make_shared<EDEnhancedCourseSync>(NSURL::URLWithString(fixtureCourseURL(QStringLiteral("c1")))));
  settleStudent();
  // The student copy's posts, and the assignments as "post|order|message|marks|material|due".
  const auto student = [&] {
    QStringList out;
    NSErrorPtr error;
    const auto moc = library->libraryMoc();
    for (const auto &p : moc->executeFetchRequestOf<EDPost>(NSFetchRequest::fetchRequestWithEntityName(EDPost::entityName), &error))
      out << p->title();
    for (const auto &a :
         moc->executeFetchRequestOf<EDAssignment>(NSFetchRequest::fetchRequestWithEntityName(EDAssignment::entityName), &error))
      out << QStringLiteral("%1|%2|%3|%4-%5|%6|%7")
                 .arg(a->post() ? a->post()->title() : QString())
                 .arg(a->order())
                 .arg(a->message(), a->startMark(), a->endMark(), a->material() ? a->material()->materialID() : QString(),
                      // The student side keeps "no due date" as a time before 2000.
                      a->dueTime() && a->dueTime()->timeIntervalSince1970() > 946684800
                          ? QString::number(qint64(a->dueTime()->timeIntervalSince1970()))
                          : QStringLiteral("-"));
    out.sort();
    return out;
  };
  EXPECT_TRUE(student().isEmpty()) << student().join(u' ').toStdString();

  open(url(QStringLiteral("c1"), QStringLiteral("tab=posts")), navigation);
  ASSERT_EQ(recorder->statuses, QList<int>{0});
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
  window->setRootViewController(navigation);
  window->makeKeyAndVisible();
  settle();
  const auto tab = std::dynamic_pointer_cast<EDTeacherPostsViewController>(container->postsVC());
  ASSERT_TRUE(tab);
  EXPECT_EQ(container->tabController()->selectedIndex(), 1u);
  const auto drafts = [&] {
    QStringList out;
    for (const auto &p : tab->teacherCourseObject()->postsSet())
      if (!p->LMRPost::isPublished()) out << p->LMRPost::title();
    out.sort();
    return out;
  };
  EXPECT_TRUE(tab->postBrowseViewController()->uberBrowseViewController()->hasDrafts());
  EXPECT_EQ(drafts(), (QStringList{QStringLiteral("Exam Review"), QStringLiteral("Mirrors Lab")}));

  // The draft as the server holds it, sent back in the state given.
  const auto sendAs = [&](const QString &state) {
    QVariantMap record;
    for (const auto &p : teachers->course(QStringLiteral("c1"))->value(QStringLiteral("posts")).toList())
      if (p.toMap().value(QStringLiteral("externalId")) == QLatin1String("c1-d1")) record = p.toMap();
    ASSERT_FALSE(record.isEmpty());
    record[QStringLiteral("postState")] = state;
    if (state == QLatin1String("PUBLISHED"))
      record[QStringLiteral("publishDate")] = QStringLiteral("2014-03-21T09:00:00.000 +0000");
    else
      record.remove(QStringLiteral("publishDate"));
    const auto post = LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRPost>(QVariant(record));
    ASSERT_TRUE(post);
    bool done = false;
    NSErrorPtr failed;
    LMRCourseService().updatePost(post, [&](const LMRPostPtr &, const NSErrorPtr &e) {
      failed = e;
      done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }, 0));
    ASSERT_FALSE(failed) << failed->localizedDescription().toStdString();
    // Refetched as the editor's save does.
    bool refetched = false;
    LMRCourseService().refetchCurrentFullCourse([&](const LMRCoursePtr &) { refetched = true; });
    ASSERT_TRUE(runUntil([&] { return refetched; }, 0));
    library->refreshEnhancedCourseWithID(QStringLiteral("c1"));
    settleStudent();
  };
  sendAs(QStringLiteral("PUBLISHED"));
  EXPECT_EQ(student(), (QStringList{QStringLiteral("Mirrors Lab"), QStringLiteral("Mirrors Lab|0|Watch the recording|95-600|c1-m21|1396026000"),
                                    QStringLiteral("Mirrors Lab|1|Read the syllabus|-|c1-m01|-")}));
  settle();
  EXPECT_EQ(drafts(), QStringList{QStringLiteral("Exam Review")}) << "the tab follows the refetched course";

  sendAs(QStringLiteral("UNPUBLISHED"));
  EXPECT_TRUE(student().isEmpty()) << student().join(u' ').toStdString();
}

} // namespace

// The generated 20 000-post course synced over TLS by the library, on the tablet: the posts list by
// week (This Week and Last Week at the top, then "Week of …", no section holding posts more than a
// week apart, so nothing is merged across a New Year) and by topic (the two topics of equal rank
// apart, the announcements under their own header).

#include "PostsListFixture.h"

#include "../../../support/GeneratedPostsCourse.h"

#include "Controllers/Posts/EDCoursePostsViewController.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"

#include "Foundation/NSJSONSerialization.h"

#include <QElapsedTimer>
#include <QSet>

using namespace lumora::test;

class GeneratedPostsCourseTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("UTC")));
    generated = generatePostsCourse();
    const QVariantMap scenario{
        {"name", "generated"},
        {"courses", QVariantList{QVariantMap{{"id", "c1"}, {"changes", generated.changes}}}},
        {"students", QVariantMap{{"courses", QVariantList{QVariantMap{
                                                 {"id", "c1"}, {"name", "Generated Optics"}, {"state", "ENROLLED"}}}}}}};
    QString error;
    ASSERT_TRUE(server->scenario().loadFromJSON(NSJSONSerialization::dataWithJSONObject(scenario),
                                                postsScenarioPath("generated.json"), &error))
        << error.toStdString();
    addCourseDirectoryRoutes(*server);
    addScenarioContentRoutes(*server);
    EDStoreBagController::setSharedInstance(std::make_shared<EDStoreBagController>());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    library->syncServerCourseList();
    ASSERT_TRUE(waitForSync(*library->serverCoursesSyncQueue()));
    library->setCourseSyncingSuspended(false);
    ASSERT_TRUE(waitForSync(*library->syncQueue()));
    waitForOtherThreads();
    processEvents();
    useDevice(QStringLiteral("tablet"));
    QV::testing::resetDeviceAnswers();
    PostsThemeIdiom::follow();
  }
  void TearDown() override {
    list.reset();
    window.reset();
    if (library)
      for (const auto &queue : {library->syncQueue(), library->serverCoursesSyncQueue()})
        drainQueue(*queue);
    processEvents();
    library.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    EDStoreBagController::setSharedInstance(nullptr);
    EDStoreAccountController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    NSLocale::setCurrentLocale(nullptr);
    NSTimeZone::setDefaultTimeZone(nullptr);
    StoreTest::TearDown();
  }
  // The 20 000-post sync takes minutes under the sanitizers with the rest of the suite beside it,
  // longer than the usual patience for other threads; bounded well inside the run's time-out.
  bool waitForSync(NSOperationQueue &queue) {
    QElapsedTimer waited;
    waited.start();
    while (queue.operationCount() != 0) {
      if (waited.elapsed() > 420000) {
        ADD_FAILURE() << "the generated course's sync did not end";
        return false;
      }
      processEvents();
      waitForOtherThreads();
    }
    return true;
  }
  std::shared_ptr<EDEnhancedCourse> course() {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
    NSErrorPtr error;
    for (const auto &c : library->libraryMoc()->executeFetchRequestOf<EDEnhancedCourse>(request, &error))
      if (c->courseID() == QLatin1String("c1")) return c;
    return nullptr;
  }
  void show(NSInteger sectionHeaderType) {
    list = EDCoursePostsViewController::make();
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(list);
    window->makeKeyAndVisible();
    list->setSectionHeaderType(sectionHeaderType);
    list->setCourse(course());
    window->layoutIfNeeded();
    advance(1);
  }
  QString header(NSInteger section) {
    const auto view =
        std::dynamic_pointer_cast<EDTableSectionHeaderView>(list->viewForHeaderInSection(list->tableView(), section));
    return view ? view->label()->text() : QString();
  }

  GeneratedPostsCourse generated;
  std::shared_ptr<EDCourseLibrary> library;
  EDCoursePostsViewControllerPtr list;
  UIWindowPtr window;
};

TEST_F(GeneratedPostsCourseTest, ByWeekAndByTopic) {
  ASSERT_TRUE(course());
  ASSERT_EQ(course()->posts().size(), size_t(generated.posts));
  show(0);
  const auto table = list->tableView();
  const auto &data = list->dataController();
  ASSERT_GT(table->numberOfSections(), 150);
  NSInteger rows = 0;
  std::optional<NSDate> previousNewest;
  for (NSInteger s = 0; s < table->numberOfSections(); ++s) {
    SCOPED_TRACE(s);
    EXPECT_TRUE(header(s).startsWith(QStringLiteral("Week of ")) || header(s) == QStringLiteral("This Week") ||
                header(s) == QStringLiteral("Last Week"))
        << header(s).toStdString();
    std::optional<NSDate> newest, oldest;
    for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r, ++rows) {
      const auto when = data->postForIndexPath(NSIndexPath::indexPathForRow(r, s))->publishTime();
      ASSERT_TRUE(when);
      if (!newest || *newest < *when) newest = when;
      if (!oldest || *when < *oldest) oldest = when;
    }
    ASSERT_TRUE(newest && oldest);
    EXPECT_LT(newest->timeIntervalSinceDate(*oldest), 7 * 86400.0);
    if (previousNewest) {
      EXPECT_LT(*newest, *previousNewest);
    }
    previousNewest = newest;
  }
  EXPECT_EQ(rows, generated.posts);

  show(1);
  QStringList headers;
  for (NSInteger s = 0; s < list->tableView()->numberOfSections(); ++s)
    headers << header(s);
  EXPECT_EQ(headers.size(), generated.topicIDs.size() + 1);
  EXPECT_EQ(headers.count(QStringLiteral("Announcements")), 1);
  EXPECT_EQ(QSet<QString>(headers.begin(), headers.end()).size(), headers.size());
  EXPECT_TRUE(headers.contains(QStringLiteral("Topic 2")) && headers.contains(QStringLiteral("Topic 3")));
}

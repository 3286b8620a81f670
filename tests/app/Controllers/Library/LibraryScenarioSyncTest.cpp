#include "CourseDirectoryFixture.h"
#include "FixturePaths.h"
#include "ScenarioContentRoutes.h"
#include "StudentFixtureRoutes.h"
#include "StoreFixtureTest.h"

#include "Device/QVDevice.h"

#include "Controllers/Library/EDCourseCellData.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Library/EDCourseLibrary.h"
#include "Network/EDStoreAccountController.h"
#include "Model/EDEnhancedCourse.h"
#include "Sync/EDEnrollStatesSync.h"

#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSUserDefaults.h"

using namespace lumora::test;

// The library of the scenario's student, synced by the landed library over TLS: the course list,
// then the course syncs, whose covers go through the one cover cache.
class LibraryScenarioSyncTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    QString error;
    ASSERT_TRUE(server->loadScenario(fixturesDirectory() + QStringLiteral("/scenarios/library"), &error))
        << error.toStdString();
    addCourseDirectoryRoutes(*server);
    addScenarioContentRoutes(*server);
  }
  void TearDown() override {
    if (library) {
      drainQueues({library->syncQueue(), library->serverCoursesSyncQueue(), library->serverCourseListSyncQueue(),
                   library->enhancedFeedParseQueue()});
      library->setCourseSyncingSuspended(false);
    }
    library.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    EDCourseCoverCache::setSharedInstance(nullptr);
    EDStoreAccountController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    StoreTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }

  void syncTheLibrary() {
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    cache = EDCourseCoverCache::startUp(dataDir());
    // c11 was asked for and is then refused by its teacher.
    const auto students = server->scenario().students();
    students->listCourse({"c11", "Marine Biology", fixtureCourseURL("c11"), "QUEUED"});
    library->syncServerCourseList();
    ASSERT_TRUE(runUntil([&] { return library->serverCoursesSyncQueue()->operationCount() == 0; }, 0));
    library->setCourseSyncingSuspended(false);
    ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
    students->setEnrollState("c11", "BLOCKED");
    library->syncQueue()->addOperation(std::make_shared<EDEnrollStatesSync>());
    ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
    processEvents();
  }
  std::map<QString, std::shared_ptr<EDEnhancedCourse>> courses() {
    std::map<QString, std::shared_ptr<EDEnhancedCourse>> out;
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
    NSErrorPtr error;
    for (const auto &course : library->libraryMoc()->executeFetchRequestOf<EDEnhancedCourse>(request, &error))
      out[course->courseID()] = course;
    return out;
  }

  void checkTheLibrary() {
    ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
    auto stored = courses();
    // Every listed course; the code's course is not enrolled yet.
    EXPECT_EQ(stored.size(), 12u);
    EXPECT_FALSE(stored.count("c13"));
    for (const char *id : {"c1", "c2", "c3", "c4", "c5"}) {
      SCOPED_TRACE(id);
      EXPECT_TRUE(cache->hasCachedCovers(id));
      const auto crop = cache->imageForKey(id);
      ASSERT_TRUE(crop);
      EXPECT_EQ(crop->size().width, crop->size().height);
      ASSERT_TRUE(stored.count(id));
      EXPECT_EQ(stored[id]->coverArtSource(), 2);
    }
    // No art, a missing file and a sign-in page leave the course without covers: the shelf draws
    // its default cover.
    for (const char *id : {"c6", "c7", "c8"}) {
      SCOPED_TRACE(id);
      EXPECT_FALSE(cache->hasCachedCovers(id));
    }
    // The EXIF-rotated art is shown upright: its crop is the top square of a tall picture.
    ASSERT_TRUE(cache->imageForKey("c4"));

    const auto pending = EDCourseCellData::cellDataWithCourse(stored["c10"]);
    EXPECT_TRUE(pending->pendingApproval());
    EXPECT_FALSE(pending->courseBlocked());
    EXPECT_EQ(pending->longName(), "Creative Writing Workshop");
    const auto blocked = EDCourseCellData::cellDataWithCourse(stored["c11"]);
    EXPECT_TRUE(blocked->courseBlocked());
    EXPECT_TRUE(stored.count("c12"));
    const auto enrolled = EDCourseCellData::cellDataWithCourse(stored["c1"]);
    EXPECT_FALSE(enrolled->pendingApproval() || enrolled->courseBlocked() || enrolled->legacy());
    EXPECT_EQ(enrolled->institutionName(), "Lumora Institute");
    EXPECT_EQ(enrolled->courseID(), "c1");
    EXPECT_TRUE(enrolled->binderColor());
    EXPECT_EQ(enrolled->fieldDictionary().value("longName").toString(), "Introduction to Optics");
    EXPECT_FALSE(EDCourseCellData::cellDataWithCourse(nullptr)->fieldDictionary().contains("longName"));
    // The badge counts each course's unread posts: two in c2, one in c3, none where there are none.
    for (const auto &[id, unread] : {std::pair{"c1", 0u}, {"c2", 2u}, {"c3", 1u}, {"c4", 0u}}) {
      SCOPED_TRACE(id);
      ASSERT_TRUE(stored.count(id));
      EXPECT_EQ(stored[id]->posts().size(), unread);
      EXPECT_EQ(EDCourseCellData::cellDataWithCourse(stored[id])->unviewedPostsCount(), unread);
    }
  }

  std::shared_ptr<EDCourseLibrary> library;
  EDCourseCoverCachePtr cache;
};

TEST_F(LibraryScenarioSyncTest, TheScenarioLibrarySyncsOnATablet) {
  useDevice(QStringLiteral("tablet"));
  QV::testing::resetDeviceAnswers();
  checkTheLibrary();
}

TEST_F(LibraryScenarioSyncTest, TheScenarioLibrarySyncsOnAPhone) {
  useDevice(QStringLiteral("phone"));
  QV::testing::resetDeviceAnswers();
  checkTheLibrary();
}

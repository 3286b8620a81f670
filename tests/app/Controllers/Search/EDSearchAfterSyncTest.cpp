// A course's search follows its syncs: what the teacher adds or renames reaches the student's
// store by the next sync, and the next search finds it (the index is kept from the stores' saves).

#include "../Posts/PostsScenarioFixture.h"

#include "AssetsEngine/AEAnnotationProvider.h"
#include "Controllers/Search/EDSearchEngine.h"
#include "Controllers/Search/EDSearchResult.h"
#include "CoreData/NSManagedObjectContext.h"

#include <mutex>

using namespace lumora::test;

namespace {

class EDSearchAfterSyncTest : public PostsScenarioTest {
protected:
  void SetUp() override {
    PostsScenarioTest::SetUp();
    AEAnnotationProvider::sharedInstance()->loadCoreData();
  }
  void TearDown() override {
    EDSearchEngine::sharedInstance()->cancelSearches();
    waitForOtherThreads();
    EDSearchResult::resetAnnotationsMOCForTesting();
    AEAnnotationProvider::resetSharedInstanceForTesting();
    PostsScenarioTest::TearDown();
  }
  // The titles of the course's post hits for the text, once the search has ended.
  QStringList postTitles(const QString &text) {
    EDSearchSessionPtr delivered;
    std::mutex lock;
    const auto engine = EDSearchEngine::sharedInstance();
    engine->searchWithStringOptionsCompletionBlock(text, {{QStringLiteral("courseID"), QStringLiteral("c1")}},
                                                   [&](const EDSearchSessionPtr &session) {
                                                     std::lock_guard guard(lock);
                                                     delivered = session;
                                                   });
    engine->searchQueue()->waitUntilAllOperationsAreFinished();
    processEvents();
    std::lock_guard guard(lock);
    EXPECT_TRUE(delivered);
    QStringList titles;
    if (!delivered) return titles;
    if (const auto results = delivered->searchResultsOfType(EDSearchResultTypePost))
      for (const auto &r : *results)
        if (const auto object = library->libraryMoc()->existingObjectWithID(r->asset(), nullptr))
          titles << object->valueForKey(QStringLiteral("title")).toString();
    return titles;
  }
};

} // namespace

// A new post and a renamed one: the old name is no longer found, the new names are.
TEST_F(EDSearchAfterSyncTest, TheNextSyncsChangesAreFound) {
  EXPECT_TRUE(postTitles(QStringLiteral("Prisms")).isEmpty());
  EXPECT_EQ(postTitles(QStringLiteral("Rays in practice")), QStringList{QStringLiteral("Rays in practice")});
  QString error;
  ASSERT_GT(server->scenario().course("c1").appendChange(
                {{QStringLiteral("modify"), QStringLiteral("posts")},
                 {QStringLiteral("id"), QStringLiteral("c1-p2")},
                 {QStringLiteral("fields"), QVariantMap{{QStringLiteral("title"), QStringLiteral("Refraction drills")},
                                                         {QStringLiteral("message"), QStringLiteral("<p>Drills.</p>")}}}},
                &error),
            0)
      << error.toStdString();
  ASSERT_NO_FATAL_FAILURE(syncTheLaterChange());
  EXPECT_EQ(postTitles(QStringLiteral("Prisms")), QStringList{QStringLiteral("Prisms")});
  EXPECT_EQ(postTitles(QStringLiteral("Refraction")), QStringList{QStringLiteral("Refraction drills")});
  EXPECT_TRUE(postTitles(QStringLiteral("Rays in practice")).isEmpty());
}

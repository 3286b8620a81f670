#pragma once
// The shared course library and annotation store holding the search library at a small scale.

#include "../../Library/CourseLibraryFixture.h"
#include "SearchLibraryFixture.h"

#include "AssetsEngine/AEAnnotationProvider.h"
#include "Controllers/Search/EDSearchEngine.h"
#include "Controllers/Search/EDSearchResult.h"
#include "CoreData/NSManagedObject.h"
#include "Sync/EDMaterialManager.h"

#include <map>

namespace lumora::test {

class SearchLibraryTest : public CourseLibraryTest {
protected:
  void SetUp() override {
    CourseLibraryTest::SetUp();
    provider = AEAnnotationProvider::sharedInstance();
    provider->loadCoreData();
    notes = provider->newManagedObjectContext();
    seedSearchLibrary(main, notes, SearchLibraryScale{200, 100, 20, 40, 200});
  }
  void TearDown() override {
    EDSearchEngine::sharedInstance()->cancelSearches();
    waitForOtherThreads();
    notes.reset();
    EDMaterialManager::setSharedInstance(nullptr);
    EDSearchResult::resetAnnotationsMOCForTesting();
    AEAnnotationProvider::resetSharedInstanceForTesting();
    CourseLibraryTest::TearDown();
  }

  // Runs one search to its end; null when it delivered nothing.
  EDSearchSessionPtr search(const QString &text, const QString &courseID = {}) {
    QVariantMap options;
    if (!courseID.isNull()) options.insert(QStringLiteral("courseID"), courseID);
    EDSearchSessionPtr delivered;
    std::mutex lock;
    const auto engine = EDSearchEngine::sharedInstance();
    engine->searchWithStringOptionsCompletionBlock(text, options, [&](const EDSearchSessionPtr &session) {
      std::lock_guard guard(lock);
      delivered = session;
    });
    engine->searchQueue()->waitUntilAllOperationsAreFinished();
    processEvents();
    std::lock_guard guard(lock);
    return delivered;
  }

  QString courseIDOf(const NSManagedObjectIDPtr &id) {
    const auto object = main->existingObjectWithID(id, nullptr);
    return object ? object->valueForKey(QStringLiteral("courseID")).toString() : QString();
  }
  // Course identifier to relevance sum, over the courses listed.
  std::map<QString, std::uint64_t> courseSums(const EDSearchSession &session) {
    std::map<QString, std::uint64_t> sums;
    for (const auto &id : session.courseObjectIDsOfResults())
      sums[courseIDOf(id)] = session.containerForCourse(id)->relSum;
    return sums;
  }

  AEAnnotationProviderPtr provider;
  NSManagedObjectContextPtr notes;
};

} // namespace lumora::test

// What a session keeps of a search: sums and filters over its courses, and when leaving the item a
// search opened forgets the search's place.

#include "SearchLibraryTest.h"

#include "Controllers/Search/EDSearchScreens.h"
#include "Controllers/Search/EDSearchViewController.h"

#include "Foundation/NSNotificationCenter.h"
#include "Shell/Navigation/EDCurrentUIContext.h"

using namespace lumora::test;

namespace {

class EDSearchSessionTest : public SearchLibraryTest {
protected:
  void SetUp() override {
    SearchLibraryTest::SetUp();
    EDSearchScreens::install();
    EDCurrentUIContext::sharedCurrentUIContext()->setUiNavigationURL(
        EDUINavigationURL::initWithString(QStringLiteral("lmr-nav://library")));
  }
  void TearDown() override {
    EDSearchViewController::setMaker({});
    SearchLibraryTest::TearDown();
  }
  NSManagedObjectIDPtr courseObjectID(const QString &courseID) {
    for (const auto &course : library->libraryMoc()->registeredObjects())
      if (course->entity()->propertyNamed(QStringLiteral("courseID")) &&
          course->valueForKey(QStringLiteral("courseID")).toString() == courseID &&
          course->entity()->name() == EDEnhancedCourse::entityName)
        return course->objectID();
    return nullptr;
  }
};

TEST_F(EDSearchSessionTest, FilterNarrowsCountsAndResultsWithoutChangingWhatItRestores) {
  const auto session = search(QStringLiteral("quokka"));
  ASSERT_TRUE(session);
  const auto c001 = courseObjectID(QStringLiteral("c001"));
  const auto c002 = courseObjectID(QStringLiteral("c002"));
  const auto c050 = courseObjectID(QStringLiteral("c050"));
  ASSERT_TRUE(c001 && c002 && c050);
  // Library-wide: c001 holds info, posts, notes and materials; c002 posts; c003 materials; c004
  // notes.
  EXPECT_EQ(session->searchResultTypesCount(), 7u);
  EXPECT_EQ(session->searchResultsOfType(EDSearchResultTypePost)->size(), 3u);
  EXPECT_EQ(session->searchResultTypesCountForCourseObjectID(c002), 1u);
  EXPECT_FALSE(session->filterCourseObjectID());

  session->setFilterCourseObjectID(c050);
  EXPECT_EQ(session->searchResultTypesCount(), 0u);
  EXPECT_FALSE(session->searchResultsOfType(EDSearchResultTypePost));
  EXPECT_EQ(session->searchResultTypesCountForCourseObjectID(c001), 4u);
  EXPECT_TRUE(NSManagedObjectIDEqual(session->filterCourseObjectID(), c050));
  session->setFilterCourseObjectID(c001);
  EXPECT_EQ(session->searchResultsOfType(EDSearchResultTypePost)->size(), 2u);
}

TEST_F(EDSearchSessionTest, LeavingTheOpenedItemClearsItsURLAndAnnouncesIt) {
  struct Case {
    const char *searchURL;
    const char *position;
    bool kept;
  } cases[] = {
      {"lmr-nav://c001?postID=P1", "lmr-nav://c001?postID=P1&tab=posts", true},
      {"lmr-nav://c001?postID=P1", "lmr-nav://c001?tab=posts", true},
      {"lmr-nav://c001?postID=P1", "lmr-nav://c001?tab=notes", false},
      {"lmr-nav://c001?postID=P1", "lmr-nav://c002?postID=P1", false},
      {"lmr-nav://c001?postID=P1", "lmr-nav://c001?postID=P2", false},
      {"lmr-nav://c001?postID=P1", "lmr-nav://c001?postID=P1&materialID=M1", false},
      {"lmr-nav://c001?noteID=N1", "lmr-nav://c001?noteID=N1&tab=notes", true},
      {"lmr-nav://c001?noteID=N1", "lmr-nav://c001?noteID=N1&drilldown=true", false},
      {"lmr-nav://c001?materialID=M1", "lmr-nav://c001?materialID=M1&browser=all", true},
      {"lmr-nav://c001?materialID=M1", "lmr-nav://c001?tab=materials&browser=video", false},
      {"lmr-nav://c001?infoID=x", "lmr-nav://c001?tab=info", true},
      {"lmr-nav://c001", "lmr-nav://c001?tab=notes&noteID=N9", true},
      {"lmr-nav://c001?postID=P1", "lmr-nav://library", false},
  };
  const auto controller = EDSearchViewController::sharedController();
  int cleared = 0;
  const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      EDSearchSessionDidClearNavigationURL, {}, nullptr, [&](const NSNotification &) { ++cleared; });
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.searchURL) + " then " + c.position);
    controller->performSearchForText(QStringLiteral("quokka"));
    EDSearchEngine::sharedInstance()->searchQueue()->waitUntilAllOperationsAreFinished();
    processEvents();
    const auto session = std::dynamic_pointer_cast<EDSearchSession>(controller->recentSearchSession());
    ASSERT_TRUE(session);
    const auto place = [](const char *url) {
      EDCurrentUIContext::sharedCurrentUIContext()->setUiNavigationURL(
          EDUINavigationURL::initWithString(QString::fromLatin1(url)));
    };
    // The item opens: its own place keeps the search's URL.
    session->setCurrentSearchUINavigationURL(EDUINavigationURL::initWithString(QString::fromLatin1(c.searchURL)));
    place(c.searchURL);
    processEvents();
    cleared = 0;
    place(c.position);
    processEvents();
    EXPECT_EQ(bool(session->currentSearchUINavigationURL()), c.kept);
    EXPECT_EQ(cleared, c.kept ? 0 : 1);
    EXPECT_EQ(session->highlightStringForResultTypeAsset(EDSearchResultTypePost, QStringLiteral("P1")),
              c.kept && QByteArray(c.searchURL).contains("postID=P1") ? QStringLiteral("quokka") : QString());
  }
  // While suspended (the item is still opening) and for a session that is not the recent one,
  // nothing clears it.
  const auto session = std::dynamic_pointer_cast<EDSearchSession>(controller->recentSearchSession());
  session->setCurrentSearchUINavigationURL(EDUINavigationURL::initWithString(QStringLiteral("lmr-nav://c001?postID=P1")));
  session->setSuspendClearingSearchURL(true);
  EDCurrentUIContext::sharedCurrentUIContext()->setUiNavigationURL(
      EDUINavigationURL::initWithString(QStringLiteral("lmr-nav://c009")));
  EXPECT_TRUE(session->currentSearchUINavigationURL());
  session->setSuspendClearingSearchURL(false);
  controller->clearRecentSearchSession();
  EDCurrentUIContext::sharedCurrentUIContext()->setUiNavigationURL(
      EDUINavigationURL::initWithString(QStringLiteral("lmr-nav://c010")));
  EXPECT_TRUE(session->currentSearchUINavigationURL());
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

} // namespace

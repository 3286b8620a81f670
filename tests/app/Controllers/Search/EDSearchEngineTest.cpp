// The search over the planted library: which hits each query finds, their scores and contexts,
// scope, and searches that are cancelled or never start.

#include "SearchLibraryTest.h"

#include "Model/EDMaterial.h"
#include "Model/EDPost.h"

#include "CoreData/NSFetchRequest.h"

using namespace lumora::test;

namespace {

class EDSearchEngineTest : public SearchLibraryTest {
protected:
  // Titles (or the text field) of the hits of one kind, with their relevance, in session order.
  std::vector<std::pair<QString, std::uint32_t>> hits(const EDSearchSession &session, int type) {
    std::vector<std::pair<QString, std::uint32_t>> out;
    const auto results = session.searchResultsOfType(type);
    if (!results) return out;
    for (const auto &r : *results) {
      const auto moc = type == EDSearchResultTypeNote ? EDSearchResult::annotationsMOC() : main;
      const auto object = moc->existingObjectWithID(r->asset(), nullptr);
      QString name;
      for (const char *key : {"title", "name", "annotationUuid"})
        if (object && object->entity()->propertyNamed(QString::fromLatin1(key)))
          name = object->valueForKey(QString::fromLatin1(key)).toString();
      if (type == EDSearchResultTypeNote && object &&
          object->valueForKey(QStringLiteral("annotationType")).toInt() == 1)
        name = QStringLiteral("course note");
      out.emplace_back(name, r->relevance());
    }
    return out;
  }
};

TEST_F(EDSearchEngineTest, LibraryWideQueriesScoreCoursesAndLeaveHiddenUnsyncedAndUnheldOut) {
  for (const QString &query : {QStringLiteral("quokka"), QStringLiteral("QUOKKA"), QStringLiteral("Quökka")}) {
    SCOPED_TRACE(query.toStdString());
    const auto session = search(query);
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->isFinished());
    const std::map<QString, std::uint64_t> expected = {
        {QStringLiteral("c001"), 680}, {QStringLiteral("c002"), 80}, {QStringLiteral("c003"), 80},
        {QStringLiteral("c004"), 100}};
    EXPECT_EQ(courseSums(*session), expected);
    EXPECT_EQ(courseIDOf(session->courseObjectIDsOfResults().front()), QStringLiteral("c001"));
    EXPECT_EQ(courseIDOf(session->courseObjectIDsOfResults().at(1)), QStringLiteral("c004"));
    // "Quokka map" is neither downloaded nor in a subscribed course.
    for (const auto &[title, relevance] : hits(*session, EDSearchResultTypeMaterial))
      EXPECT_NE(title, QStringLiteral("Quokka map"));
  }

  const auto rottnest = search(QStringLiteral("Rottnest"));
  ASSERT_TRUE(rottnest);
  EXPECT_EQ(courseSums(*rottnest), (std::map<QString, std::uint64_t>{{QStringLiteral("c001"), 50}}));
  EXPECT_EQ(rottnest->searchResultTypesCountForCourseObjectID(rottnest->courseObjectIDsOfResults().front()), 0u)
      << "a course found by its name alone has no kinds to drill into";

  const auto zebra = search(QStringLiteral("zebra"));
  ASSERT_TRUE(zebra);
  EXPECT_TRUE(zebra->courseObjectIDsOfResults().empty());
  EXPECT_EQ(zebra->searchResultTypesCount(), 0u);
}

TEST_F(EDSearchEngineTest, OneCourseListsEachKindByRelevanceAndNoCourseHits) {
  const auto session = search(QStringLiteral("quokka"), QStringLiteral("c001"));
  ASSERT_TRUE(session);
  using Hits = std::vector<std::pair<QString, std::uint32_t>>;
  EXPECT_TRUE(hits(*session, EDSearchResultTypeCourse).empty());
  EXPECT_EQ(hits(*session, EDSearchResultTypeInfo),
            (Hits{{QStringLiteral("Quokka facts"), 120}, {QStringLiteral("Quokkas"), 40}}));
  const auto posts = hits(*session, EDSearchResultTypePost);
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0], (std::pair<QString, std::uint32_t>{QStringLiteral("Quokka counts"), 140}));
  EXPECT_EQ(posts[1].second, 40u);
  EXPECT_EQ(hits(*session, EDSearchResultTypeNote),
            (Hits{{QStringLiteral("N1"), 100}, {QStringLiteral("course note"), 50}}));
  EXPECT_EQ(hits(*session, EDSearchResultTypeMaterial), (Hits{{QStringLiteral("Quokka survey"), 140}}));
  EXPECT_EQ(session->searchResultTypesCount(), 4u);
}

TEST_F(EDSearchEngineTest, ContextStringsFollowWeightAndMatchAssignmentsByCaseOnly) {
  struct Case {
    const char *query;
    QStringList contexts;
  } cases[] = {
      {"crème brûlée", {QStringLiteral("Crème brûlée")}},
      {"creme brulee", {QStringLiteral("Crème brûlée"), QStringLiteral("creme brulee recipe")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.query);
    const auto session = search(QString::fromUtf8(c.query), QStringLiteral("c005"));
    ASSERT_TRUE(session);
    const auto posts = session->searchResultsOfType(EDSearchResultTypePost);
    ASSERT_TRUE(posts);
    ASSERT_EQ(posts->size(), 1u);
    EXPECT_EQ(posts->front()->relevance(), 140u) << "the assignment matches through its accents";
    EXPECT_EQ(posts->front()->contextStrings(), c.contexts);
    EXPECT_EQ(posts->front()->mostRelevantContextString(), QStringLiteral("Crème brûlée"));
  }
}

TEST_F(EDSearchEngineTest, ANoteSavedMeanwhileIsFoundByTheNextSearch) {
  ASSERT_TRUE(search(QStringLiteral("wombat"))->courseObjectIDsOfResults().empty());
  auto note = AEAnnotation::insertAnnotationWithAssetID(QStringLiteral("c002"), kAEAnnotationCreatorIdentifierLumora,
                                                        {}, notes);
  note->setAnnotationNote(QStringLiteral("a wombat burrow"));
  note->setAnnotationType(1);
  ASSERT_TRUE(notes->save(nullptr));
  const auto session = search(QStringLiteral("wombat"));
  EXPECT_EQ(courseSums(*session), (std::map<QString, std::uint64_t>{{QStringLiteral("c002"), 50}}));
}

// The rows a search narrows by are kept between searches: each save that changes them is seen.
TEST_F(EDSearchEngineTest, WhatASearchNarrowsByFollowsEachSave) {
  auto first = [&](const QString &entity, const QString &format, const QString &value) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
    request->setPredicate(NSPredicate::predicateWithFormat(format, value));
    const auto found = main->executeFetchRequest(request, nullptr);
    return found.empty() ? NSManagedObjectPtr() : found.front();
  };
  const auto course = std::dynamic_pointer_cast<EDEnhancedCourse>(
      first(EDEnhancedCourse::entityName, QStringLiteral("courseID == %@"), QStringLiteral("c002")));
  const auto map = std::dynamic_pointer_cast<EDMaterial>(
      first(EDMaterial::entityName, QStringLiteral("title == %@"), QStringLiteral("Quokka map")));
  ASSERT_TRUE(course && map);
  auto materialTitles = [&] {
    QStringList titles;
    for (const auto &[title, relevance] : hits(*search(QStringLiteral("quokka")), EDSearchResultTypeMaterial))
      titles << title;
    return titles;
  };
  ASSERT_EQ(courseSums(*search(QStringLiteral("quokka"))).count(QStringLiteral("c002")), 1u);
  ASSERT_FALSE(materialTitles().contains(QStringLiteral("Quokka map")));

  course->setHidden(1);
  save();
  EXPECT_EQ(courseSums(*search(QStringLiteral("quokka"))).count(QStringLiteral("c002")), 0u) << "hidden";
  course->setHidden(0);
  save();
  EXPECT_EQ(courseSums(*search(QStringLiteral("quokka"))).count(QStringLiteral("c002")), 1u) << "shown again";

  map->setDownloadState(4);
  save();
  EXPECT_TRUE(materialTitles().contains(QStringLiteral("Quokka map"))) << "downloaded";

  // A change not saved yet is no search's.
  map->setDownloadState(0);
  EXPECT_TRUE(materialTitles().contains(QStringLiteral("Quokka map")));
}

TEST_F(EDSearchEngineTest, CancelledSearchesNeverDeliverAndNullInputsStartNothing) {
  const auto engine = EDSearchEngine::sharedInstance();
  bool called = false;
  EXPECT_FALSE(engine->searchWithStringOptionsCompletionBlock(QString(), {}, [&](auto &) { called = true; }));
  EXPECT_FALSE(engine->searchWithStringOptionsCompletionBlock(QStringLiteral("quokka"), {}, {}));

  // Held queue: the searches are cancelled before they run, and the next one gets a fresh queue.
  const auto held = engine->searchQueue();
  held->setSuspended(true);
  std::atomic<int> delivered{0};
  const auto first = engine->searchWithStringOptionsCompletionBlock(QStringLiteral("quokka"), {},
                                                                    [&](auto &) { ++delivered; });
  engine->cancelSearches();
  EXPECT_NE(engine->searchQueue(), held);
  held->setSuspended(false);
  held->waitUntilAllOperationsAreFinished();
  EXPECT_FALSE(first->isFinished());
  EXPECT_EQ(delivered.load(), 0);
  EXPECT_FALSE(called);
}

} // namespace

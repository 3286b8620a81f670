// The text index answers what the store's [cd] test answers, for the texts where the two could
// part: folded letters, windows that occur apart, rows changed after it was built.

#include "SearchLibraryTest.h"

#include "Controllers/Search/EDSearchTextIndex.h"

#include "CoreData/NSExpressionDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"
#include "Model/EDPost.h"

using namespace lumora::test;

namespace {

class EDSearchTextIndexTest : public SearchLibraryTest {
protected:
  // What the store's own CONTAINS[cd] finds among post titles.
  std::size_t scanCount(const QString &text) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDPost::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("title CONTAINS[cd] %@"), text));
    return main->executeFetchRequestForIDs(request, nullptr).size();
  }
  std::optional<EDSearchTextIndex::IDSet> indexed(const QString &text) {
    return EDSearchTextIndex::sharedInstance()->objectIDsMatching(main, EDPost::entityName, QStringLiteral("title"), text);
  }
};

TEST_F(EDSearchTextIndexTest, AnswersAsTheStoresScanDoes) {
  auto post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, main);
  post->setTitle(QStringLiteral("abcab xabc Straße"));
  post->setCourse(std::dynamic_pointer_cast<EDEnhancedCourse>(
      main->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName), nullptr)
          .front()));
  save();
  for (const char *query : {"quokka", "QUOKKA", "Quökka", "crème brûlée", "CREME BRULEE", "abcab", "bcabx", "xabc",
                            "strasse", "STRASSE", "zebra"}) {
    SCOPED_TRACE(query);
    const auto found = indexed(QString::fromUtf8(query));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), scanCount(QString::fromUtf8(query)));
  }
  EXPECT_FALSE(indexed(QStringLiteral("ab"))) << "one or two characters are left to the scan";

  // A save drops what was built: the changed title is found, the old one no more.
  post->setTitle(QStringLiteral("wombat"));
  save();
  EXPECT_EQ(indexed(QStringLiteral("wombat"))->size(), 1u);
  EXPECT_EQ(indexed(QStringLiteral("abcab"))->size(), 0u);
}

// Rows read through a context with unsaved changes answer that context only.
TEST_F(EDSearchTextIndexTest, KeptRowsAreSavedRowsOnly) {
  const auto index = EDSearchTextIndex::sharedInstance();
  const std::vector<NSFetchProperty> properties = {NSExpressionDescription::make(
      QStringLiteral("objectID"), NSExpression::expressionForEvaluatedObject(), NSObjectIDAttributeType)};
  const auto all = NSPredicate::predicateWithValue(true);
  const auto saved = index->rowsMatching(main, EDPost::entityName, all, properties);
  ASSERT_TRUE(saved);
  EXPECT_EQ(index->rowsMatching(main, EDPost::entityName, all, properties), saved) << "kept until a save";

  auto post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, main);
  post->setTitle(QStringLiteral("unsaved"));
  index->invalidate();
  const auto withChange = index->rowsMatching(main, EDPost::entityName, all, properties);
  ASSERT_TRUE(withChange);
  const auto clean = EDCourseLibrary::sharedInstance()->libraryDb()->newManagedObjectContext();
  const auto fresh = index->rowsMatching(clean, EDPost::entityName, all, properties);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, withChange);
  EXPECT_EQ(fresh->rows.size(), saved->rows.size());

  save();
  const auto after = index->rowsMatching(clean, EDPost::entityName, all, properties);
  EXPECT_EQ(after->rows.size(), saved->rows.size() + 1) << "a save drops the kept rows";
}

} // namespace

// The text index answers what the store's [cd] test answers, for the texts where the two could
// part: folded letters, windows that occur apart, rows changed after it was built.

#include "SearchLibraryTest.h"

#include "Controllers/Search/EDSearchTextIndex.h"

#include "CoreData/NSFetchRequest.h"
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

} // namespace

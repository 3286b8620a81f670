// What a note's snapshot shows and which material it finds.

#include "../../Model/CourseStoreFixture.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "Controllers/Notes/EDNoteCellData.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialBook.h"

using namespace lumora::test;

namespace {

class EDNoteCellDataTest : public CourseStoreTest {
protected:
  void SetUp() override {
    CourseStoreTest::SetUp();
    provider = AEAnnotationProvider::sharedInstance();
    provider->loadCoreData();
    notes = provider->newManagedObjectContext();
    course = insert<EDEnhancedCourse>();
    course->setCourseID(QStringLiteral("c1"));
    save();
  }
  void TearDown() override {
    notes.reset();
    AEAnnotationProvider::resetSharedInstanceForTesting();
    CourseStoreTest::TearDown();
  }
  AEAnnotationPtr note(const QString &assetID) {
    auto a = AEAnnotation::insertAnnotationWithAssetID(assetID, kAEAnnotationCreatorIdentifierLumora, {}, notes);
    a->setAnnotationNote(QStringLiteral("A thought"));
    return a;
  }
  AEAnnotationProviderPtr provider;
  NSManagedObjectContextPtr notes;
  EDEnhancedCoursePtr course;
};

TEST_F(EDNoteCellDataTest, TheDateIsTheUserEditsElseTheLastChangeInTwoLengths) {
  const NSDate edited = NSDate::dateWithTimeIntervalSinceReferenceDate(1000);
  const NSDate changed = NSDate::dateWithTimeIntervalSinceReferenceDate(900000);
  auto a = note(QStringLiteral("c1"));
  a->setUserModificationDate(edited);
  a->setAnnotationModificationDate(changed);
  const auto row = EDNoteCellData::cellDataWithNote(a);
  EXPECT_EQ(row->body(), QStringLiteral("A thought"));
  EXPECT_EQ(row->type(), 0);
  EXPECT_EQ(row->modDateString(), NSDateFormatter::localizedStringFromDate(edited, NSDateFormatterMediumStyle,
                                                                           NSDateFormatterShortStyle));
  EXPECT_EQ(row->shortModDateString(), NSDateFormatter::localizedStringFromDate(edited, NSDateFormatterShortStyle,
                                                                                NSDateFormatterShortStyle));
  EXPECT_NE(row->modDateString(), row->shortModDateString());

  a->setUserModificationDate(std::nullopt);
  const EDNoteCellData header(a, 1);
  EXPECT_TRUE(header.body().isEmpty()) << "the note page edits the text itself";
  EXPECT_EQ(header.modDateString(), NSDateFormatter::localizedStringFromDate(changed, NSDateFormatterMediumStyle,
                                                                             NSDateFormatterShortStyle));

  a->setAnnotationModificationDate(std::nullopt);
  EXPECT_TRUE(EDNoteCellData(a).modDateString().isEmpty()) << "no date at all: an empty date line";

  const auto measuring = EDNoteCellData::heightDataWithNote(a);
  EXPECT_TRUE(measuring->heightUsage());
  EXPECT_EQ(measuring->body(), QStringLiteral("A thought"));
  EXPECT_EQ(measuring->modDateString(), QStringLiteral("X"));
  EXPECT_TRUE(measuring->shortModDateString().isNull());
}

TEST_F(EDNoteCellDataTest, TheMaterialIsFoundByAssetIDAndKeptOnceFound) {
  const auto data = EDNoteCellData::cellDataWithNote(note(QStringLiteral("book-1")));
  EXPECT_FALSE(data->material()) << "no course";
  data->setCourse(course);
  EXPECT_FALSE(data->material()) << "no such material yet";

  auto book = insert<EDMaterialBook>();
  book->setMaterialType(QStringLiteral("book"));
  book->setAssetID(QStringLiteral("book-1"));
  book->setCourse(course);
  save();
  EXPECT_EQ(data->material(), book) << "searched again while none matched";
  book->setAssetID(QStringLiteral("renamed"));
  EXPECT_EQ(data->material(), book) << "kept once found";
}

} // namespace

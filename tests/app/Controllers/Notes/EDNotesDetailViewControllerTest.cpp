// Which notes a note type lists for a course, and in which order, read through the annotation
// store as the notes list's fetch reads them.

#include "../../Model/CourseStoreFixture.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "Controllers/Notes/EDNotesDetailViewController.h"
#include "CoreData/NSFetchRequest.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"

#include <QSet>

using namespace lumora::test;

namespace {

// The list and the note page are not what these tests look at.
class NotesOfACourse : public EDNotesDetailViewController {
public:
  void setNotesType(NSInteger type) override { storeNotesType(type); }
  void setCustomAssetID(const QString &assetID) { storeCustomAssetID(assetID); }
  std::shared_ptr<EDNotesTableViewController> notesTableViewController() override { return nullptr; }
  std::shared_ptr<EDNoteDrilldownViewController> noteDrilldownViewController() override { return nullptr; }
  using EDNotesDetailViewController::insertGeneralNote;
};

class EDNotesDetailViewControllerTest : public CourseStoreTest {
protected:
  void SetUp() override {
    CourseStoreTest::SetUp();
    provider = AEAnnotationProvider::sharedInstance();
    provider->loadCoreData();
    course = insert<EDEnhancedCourse>();
    course->setCourseID(QStringLiteral("c1"));
    material<EDMaterialBook>("book", "book-1", course);
    material<EDMaterialBook>("book", "", course); // no asset ID: adds nothing
    material<EDMaterialAV>("video", "video-1", course);
    material<EDMaterialAV>("audio", "audio-1", course);
    material<EDMaterialDocument>("document", "doc-1", course);
    auto other = insert<EDEnhancedCourse>();
    other->setCourseID(QStringLiteral("c2"));
    material<EDMaterialBook>("book", "book-2", other);
    save();
    notes->setCourse(course);
    store = provider->newManagedObjectContext();
  }
  void TearDown() override {
    notes.reset();
    store.reset();
    AEAnnotationProvider::resetSharedInstanceForTesting();
    CourseStoreTest::TearDown();
  }
  template <class T> void material(const char *type, const char *assetID, const EDEnhancedCoursePtr &owner) {
    auto m = insert<T>();
    m->setMaterialType(QString::fromLatin1(type));
    if (*assetID) m->setAssetID(QString::fromLatin1(assetID));
    m->setCourse(owner);
  }
  AEAnnotationPtr note(const QString &assetID, const QString &text, std::optional<double> editedAt = 0) {
    auto a = AEAnnotation::insertAnnotationWithAssetID(assetID, kAEAnnotationCreatorIdentifierLumora, {}, store);
    a->setAnnotationType(1);
    a->setAnnotationNote(text);
    a->setUserModificationDate(editedAt ? std::optional(NSDate::dateWithTimeIntervalSinceReferenceDate(*editedAt))
                                        : std::nullopt);
    return a;
  }
  void saveNotes() {
    NSErrorPtr error;
    ASSERT_TRUE(store->save(&error));
  }
  // The notes of the type as the list fetches them, by their texts.
  QStringList listed(NSInteger type) {
    notes->setNotesType(type);
    notes->clearCache();
    auto request = NSFetchRequest::fetchRequestWithEntityName(notes->entityNameForController(nullptr));
    request->setPredicate(notes->predicateForController(nullptr));
    request->setSortDescriptors(*notes->sortDescriptorsForController(nullptr));
    NSErrorPtr error;
    QStringList texts;
    for (const auto &a : notes->managedObjectContext()->executeFetchRequestOf<AEAnnotation>(request, &error))
      texts << a->annotationNote();
    return texts;
  }
  static QSet<QString> asSet(const QStringList &list) { return {list.begin(), list.end()}; }

  AEAnnotationProviderPtr provider;
  EDEnhancedCoursePtr course;
  NSManagedObjectContextPtr store;
  std::shared_ptr<NotesOfACourse> notes = std::make_shared<NotesOfACourse>();
};

TEST_F(EDNotesDetailViewControllerTest, EachTypeListsTheNotesOfItsAssets) {
  note(QStringLiteral("c1"), QStringLiteral("course"));
  note(QStringLiteral("book-1"), QStringLiteral("book"));
  note(QStringLiteral("video-1"), QStringLiteral("video"));
  note(QStringLiteral("audio-1"), QStringLiteral("audio"));
  note(QStringLiteral("doc-1"), QStringLiteral("document"));
  note(QStringLiteral("book-2"), QStringLiteral("other course's book"));
  note(QStringLiteral("book-1"), QStringLiteral("deleted"))->setAnnotationDeleted(true);
  note(QStringLiteral("book-1"), QStringLiteral("reading position"))->setAnnotationType(3);
  saveNotes();

  const struct Case {
    NSInteger type;
    QSet<QString> texts;
  } cases[] = {
      {0, {"course", "book", "video", "audio"}},
      {1, {"course"}},
      {2, {"book"}},
      {3, {"book"}},
      {4, {}},
      {5, {}}, // no book chosen
      {6, {"video", "audio"}},
      {7, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(asSet(listed(c.type)), c.texts) << "type " << c.type;

  EXPECT_EQ(EDNotesDetailViewController::assetIDsForNoteType(course, 0, {}),
            (QStringList{"c1", "book-1", "video-1", "audio-1"}));

  notes->setCustomAssetID(QStringLiteral("book-1"));
  EXPECT_EQ(listed(5), QStringList{"book"});
  // Another book under the same type: never served from the cache.
  notes->setCustomAssetID(QStringLiteral("book-2"));
  EXPECT_EQ(notes->notesType(), 5);
  EXPECT_EQ(listed(5), QStringList{"other course's book"});
}

TEST_F(EDNotesDetailViewControllerTest, WithoutACourseIDNothingIsListed) {
  note(QStringLiteral(""), QStringLiteral("no asset"));
  note(QStringLiteral("c1"), QStringLiteral("course"));
  saveNotes();
  course->setCourseID(QString());
  for (const NSInteger type : {0, 1, 2, 6}) EXPECT_TRUE(listed(type).isEmpty()) << type;
}

TEST_F(EDNotesDetailViewControllerTest, TheLatestUserEditComesFirstAndUndatedNotesLast) {
  // Decimal seconds compare by value: 9 before 10 would be wrong in a plain text order.
  note(QStringLiteral("c1"), QStringLiteral("at 9"), 9);
  note(QStringLiteral("c1"), QStringLiteral("never typed into"), std::nullopt);
  note(QStringLiteral("c1"), QStringLiteral("at 100"), 100);
  note(QStringLiteral("c1"), QStringLiteral("at 10"), 10);
  saveNotes();
  EXPECT_EQ(listed(1), (QStringList{"at 100", "at 10", "at 9", "never typed into"}));
  EXPECT_EQ(notes->fetchBatchSizeForController(nullptr), 10u);
}

TEST_F(EDNotesDetailViewControllerTest, TheCachedPredicateFollowsTheMaterialsAfterTheCacheEmpties) {
  note(QStringLiteral("book-3"), QStringLiteral("new book"));
  saveNotes();
  const NSPredicatePtr before = notes->predicateForNoteType(2);
  EXPECT_EQ(notes->predicateForNoteType(2), before) << "served from the cache";
  material<EDMaterialBook>("book", "book-3", course);
  save();
  EXPECT_EQ(listed(2), QStringList{"new book"}) << "every fetch empties the cache first";
}

TEST_F(EDNotesDetailViewControllerTest, ASaveOfAnotherContextIsMergedIntoTheListsContext) {
  auto a = note(QStringLiteral("c1"), QStringLiteral("first words"));
  saveNotes();
  const auto mine = AEAnnotation::annotationWithUUID(a->annotationUuid(), QStringLiteral("c1"),
                                                     notes->managedObjectContext());
  ASSERT_TRUE(mine);
  a->setAnnotationNote(QStringLiteral("second words"));
  saveNotes();
  advance(0);
  EXPECT_EQ(mine->annotationNote(), QStringLiteral("second words"));
}

TEST_F(EDNotesDetailViewControllerTest, ANewCourseNoteIsUndatedByTheUserAndListedLast) {
  advance(50);
  note(QStringLiteral("c1"), QStringLiteral("older"), 10);
  saveNotes();
  const AEAnnotationPtr fresh = notes->insertGeneralNote();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->annotationAssetID(), QStringLiteral("c1"));
  EXPECT_EQ(fresh->annotationCreatorIdentifier(), kAEAnnotationCreatorIdentifierLumora);
  EXPECT_EQ(fresh->annotationType(), 1);
  EXPECT_FALSE(fresh->annotationUuid().isEmpty());
  EXPECT_FALSE(fresh->userModificationDate()) << "not a user edit yet";
  ASSERT_TRUE(fresh->annotationCreationDate());
  EXPECT_EQ(fresh->annotationModificationDate(), fresh->annotationCreationDate());
  EXPECT_EQ(fresh->annotationCreationDate()->timeIntervalSinceReferenceDate(),
            NSDate::date().timeIntervalSinceReferenceDate());
  NSErrorPtr error;
  ASSERT_TRUE(notes->managedObjectContext()->save(&error));
  EXPECT_EQ(listed(1), (QStringList{"older", ""})) << "the untyped note after the dated one";

  course->setCourseID(QString());
  EXPECT_FALSE(notes->insertGeneralNote()) << "only logged";
  EXPECT_FALSE(notes->managedObjectContext()->hasChanges());
}

} // namespace

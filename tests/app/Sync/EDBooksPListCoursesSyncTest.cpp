#include "CourseFeedBag.h"
#include "StoreFixtureTest.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreFoundation/CFNotificationCenter.h"
#include "Database/QVLibraryPlist.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSURL.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Network/EDStoreBagController.h"
#include "Services/Books/BooksLibrary.h"
#include "Sync/EDBooksPListCoursesSync.h"
#include "Sync/EDFetchRows.h"

#include <QDir>
#include <QFile>

#include <atomic>

using namespace lumora::test;

namespace {

const QString kFeed = QStringLiteral("https://feeds.other.test/legacy/physics.xml");

QVariantMap bookEntry(const QString &path, const QString &title, const QString &mime, const QString &persistentID) {
  return {{QStringLiteral("Path"), path},
          {QStringLiteral("Name"), title},
          {QStringLiteral("MIME Type"), mime},
          {QStringLiteral("Persistent ID"), persistentID},
          {QStringLiteral("Artist"), QStringLiteral("Ada Author")},
          {QStringLiteral("Album"), QStringLiteral("Physics")},
          {QStringLiteral("Feed URL"), kFeed},
          {QStringLiteral("Is Lumora"), true}};
}

} // namespace

class EDBooksPListCoursesSyncTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    main = library->libraryMoc();
    EDCourseLibraryServices hooks;
    hooks.updateCloudSyncModificationDate = [this] { ++cloudStamps; };
    hooks.setCourseList = [this] { ++courseListPushes; };
    library->setServices(hooks);
    EDStoreBagController::setSharedInstance(std::make_shared<CourseFeedBag>());
    ASSERT_TRUE(QDir().mkpath(QVLibraryPlist::purchasesDirectory()));
  }
  void TearDown() override {
    runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 1.0);
    EDStoreBagController::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(nullptr);
    StoreServerTest::TearDown();
  }

  // Writes a list and its book files the way the reader does: binary, books beside the list.
  void writeList(const QString &directory, const QString &fileName, const QVariantList &books) {
    for (const auto &book : books) {
      QFile file(QDir(directory).filePath(book.toMap().value(QStringLiteral("Path")).toString()));
      if (!file.exists()) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4") > 0);
      }
    }
    ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(QVariantMap{{QStringLiteral("Books"), books}},
                                                                     QDir(directory).filePath(fileName),
                                                                     NSPropertyListBinaryFormat_v1_0, true));
  }
  void writeBooks(const QVariantList &books) {
    writeList(QVLibraryPlist::booksDirectory(), QStringLiteral("Books.plist"), books);
  }

  std::shared_ptr<EDBooksPListCoursesSync> sync() {
    auto operation = std::make_shared<EDBooksPListCoursesSync>();
    operation->setSubscriber([this](const QString &feedURL) { subscribed.append(feedURL); });
    library->syncQueue()->addOperation(operation);
    EXPECT_TRUE(runUntil([&] { return operation->isFinished(); }));
    return operation;
  }

  template <class T> std::vector<std::shared_ptr<T>> rows(const QString &entity) {
    main->reset();
    return ED::fetchRows<T>(main, entity, nullptr);
  }

  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectContextPtr main;
  QStringList subscribed;
  std::atomic<int> cloudStamps{0}, courseListPushes{0};
};

// New course books become materials of a new legacy course, which stamps the cloud course list and
// pushes it once the run ends; an unknown kind gets none but does not stop the entries after it; a
// second run over the same list adds and changes nothing and pushes nothing.
TEST_F(EDBooksPListCoursesSyncTest, CourseBooksBecomeMaterialsOfALegacyCourseOnce) {
  writeBooks({bookEntry(QStringLiteral("notes.txt"), QStringLiteral("Notes"), QStringLiteral("text/plain"),
                        QStringLiteral("1")),
              bookEntry(QStringLiteral("optics.pdf"), QStringLiteral("Optics"), QStringLiteral("Application/PDF"),
                        QStringLiteral("ABCDEF0123456789"))});
  EXPECT_TRUE(sync()->addedNewCourse());
  EXPECT_EQ(cloudStamps, 1);
  EXPECT_EQ(courseListPushes, 1);

  const auto courses = rows<EDLegacyCourse>(EDLegacyCourse::entityName);
  ASSERT_EQ(courses.size(), 1u);
  EXPECT_EQ(courses[0]->longName(), QStringLiteral("Physics"));
  EXPECT_EQ(courses[0]->albumArtist(), QStringLiteral("Ada Author"));
  EXPECT_TRUE(courses[0]->subscribed());
  const auto materials = rows<EDMaterial>(EDMaterial::entityName);
  ASSERT_EQ(materials.size(), 1u);
  const auto &pdf = materials[0];
  EXPECT_NE(std::dynamic_pointer_cast<EDMaterialDocument>(pdf), nullptr);
  EXPECT_EQ(pdf->uti(), QStringLiteral("com.adobe.pdf"));
  EXPECT_EQ(pdf->corvanePersistentID(), 0xABCDEF0123456789ull);
  EXPECT_TRUE(pdf->isDownloaded()) << "the list's file is the material's";
  EXPECT_EQ(pdf->assetLocalURL(),
            NSURL::fileURLWithPath(QDir(QVLibraryPlist::booksDirectory()).filePath(QStringLiteral("optics.pdf")))
                .absoluteString());

  main->reset();
  const auto again = sync();
  EXPECT_FALSE(again->addedNewCourse());
  EXPECT_EQ(cloudStamps, 1);
  EXPECT_EQ(courseListPushes, 1);
  EXPECT_EQ(rows<EDMaterial>(EDMaterial::entityName).size(), 1u);
}

TEST_F(EDBooksPListCoursesSyncTest, AnEnhancedCoursesEntrySubscribesAndAddsNothing) {
  auto entry = bookEntry(QStringLiteral("a.epub"), QStringLiteral("A"), QStringLiteral("application/epub+zip"), {});
  entry.insert(QStringLiteral("Feed URL"), QStringLiteral("https://feeds.other.test/courses/42/feed"));
  writeBooks({entry});
  sync();
  EXPECT_EQ(subscribed, QStringList{QStringLiteral("https://feeds.other.test/courses/42/feed")});
  EXPECT_TRUE(rows<EDMaterial>(EDMaterial::entityName).empty());
  EXPECT_TRUE(rows<EDLegacyCourse>(EDLegacyCourse::entityName).empty());
}

// Back from the lists: a book the reader no longer lists is no longer downloaded, except a file
// of our own Documents folder; the purchases list writes last; a book without store ID or EPUB
// identifier stays as it was.
TEST_F(EDBooksPListCoursesSyncTest, MaterialsFollowTheListsBothWays) {
  auto course = NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, main);
  course->setFeedURL(QStringLiteral("https://feeds.other.test/legacy/other.xml"));
  const auto addBook = [&](const QString &title, const QString &assetID, const QString &localURL) {
    auto book = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialBook>(EDMaterialBook::entityName, main);
    book->setUti(QStringLiteral("public.epub"));
    book->setMaterialType(QStringLiteral("book"));
    book->setTitle(title);
    book->setAssetID(assetID);
    book->setCourse(course);
    if (!localURL.isEmpty()) book->setAssetLocalURL(localURL);
    return book;
  };
  addBook(QStringLiteral("Gone"), QStringLiteral("gone-id"), QStringLiteral("file:///elsewhere/gone.epub"));
  const QString ownFile =
      QDir(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).value(0))
          .filePath(QStringLiteral("own.epub"));
  addBook(QStringLiteral("Own"), QStringLiteral("own-id"), NSURL::fileURLWithPath(ownFile).absoluteString());
  addBook(QStringLiteral("Both"), QStringLiteral("both-id"), {});
  addBook(QStringLiteral("Bare"), QStringLiteral("bare-id"), {});
  NSErrorPtr error;
  ASSERT_TRUE(main->save(&error));

  const auto entry = [](const QString &path, const QString &hash, const QString &version) {
    return QVariantMap{{QStringLiteral("Path"), path},
                       {QStringLiteral("Package Hash"), hash},
                       {QStringLiteral("MIME Type"), QStringLiteral("application/epub+zip")},
                       {QStringLiteral("Publisher Unique ID"), QStringLiteral("urn:") + hash},
                       {QStringLiteral("Publication Version"), version}};
  };
  auto bare = entry(QStringLiteral("bare.epub"), QStringLiteral("bare-id"), QStringLiteral("1"));
  bare.remove(QStringLiteral("Publisher Unique ID"));
  writeBooks({entry(QStringLiteral("both.epub"), QStringLiteral("both-id"), QStringLiteral("1")), bare});
  writeList(QVLibraryPlist::purchasesDirectory(), QStringLiteral("Purchases.plist"),
            {entry(QStringLiteral("both.epub"), QStringLiteral("both-id"), QStringLiteral("2"))});
  sync();

  std::map<QString, std::shared_ptr<EDMaterial>> byTitle;
  for (const auto &material : rows<EDMaterial>(EDMaterial::entityName))
    byTitle[material->title()] = material;
  EXPECT_FALSE(byTitle["Gone"]->isDownloaded());
  EXPECT_TRUE(byTitle["Gone"]->assetLocalURL().isEmpty());
  EXPECT_TRUE(byTitle["Own"]->isDownloaded());
  EXPECT_TRUE(byTitle["Both"]->isDownloaded());
  EXPECT_EQ(byTitle["Both"]->version(), QStringLiteral("2")) << "the purchases list writes last";
  EXPECT_TRUE(byTitle["Both"]->assetLocalURL().contains(QStringLiteral("/Purchases/both.epub")));
  EXPECT_EQ(std::dynamic_pointer_cast<EDMaterialBook>(byTitle["Both"])->epubID(), QStringLiteral("urn:both-id"));
  EXPECT_FALSE(byTitle["Bare"]->isDownloaded());
  EXPECT_TRUE(byTitle["Bare"]->version().isEmpty());
}

// A list another party wrote is refused whole and changes nothing, and a path that leaves the
// list's folder is never taken as the book's file.
TEST_F(EDBooksPListCoursesSyncTest, HostileListsChangeNothingAndPathsStayInTheirFolder) {
  const QString list = QDir(QVLibraryPlist::booksDirectory()).filePath(QStringLiteral("Books.plist"));
  auto valid = bookEntry(QStringLiteral("a.pdf"), QStringLiteral("A"), QStringLiteral("application/pdf"), {});
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(
      QVariantMap{{QStringLiteral("Books"), QVariantList{valid, QStringLiteral("not an entry")}}}, list,
      NSPropertyListBinaryFormat_v1_0, true));
  sync();
  EXPECT_TRUE(rows<EDLegacyCourse>(EDLegacyCourse::entityName).empty()) << "a refused list changes nothing";

  QFile outside(QDir(QVLibraryPlist::booksDirectory()).filePath(QStringLiteral("../escape.pdf")));
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly) && outside.write("%PDF") > 0);
  outside.close();
  auto escaping =
      bookEntry(QStringLiteral("../escape.pdf"), QStringLiteral("Escape"), QStringLiteral("application/pdf"), {});
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(
      QVariantMap{{QStringLiteral("Books"), QVariantList{escaping}}}, list, NSPropertyListBinaryFormat_v1_0, true));
  sync();
  const auto materials = rows<EDMaterial>(EDMaterial::entityName);
  ASSERT_EQ(materials.size(), 1u);
  EXPECT_FALSE(materials[0]->isDownloaded());
  EXPECT_TRUE(materials[0]->assetLocalURL().isEmpty());
}

// A book the user deleted here (the deletes sidecar) is not mirrored again.
TEST_F(EDBooksPListCoursesSyncTest, DeletedBooksAreNotMirrored) {
  writeBooks({bookEntry(QStringLiteral("a.pdf"), QStringLiteral("A"), QStringLiteral("application/pdf"), {}),
              bookEntry(QStringLiteral("b.pdf"), QStringLiteral("B"), QStringLiteral("application/pdf"), {})});
  ASSERT_TRUE(QVLibraryPlist::booksLibraryPlist()->addDeletedPaths(
      {QDir(QVLibraryPlist::booksDirectory()).filePath(QStringLiteral("b.pdf"))}));
  sync();
  const auto materials = rows<EDMaterial>(EDMaterial::entityName);
  ASSERT_EQ(materials.size(), 1u);
  EXPECT_EQ(materials[0]->title(), QStringLiteral("A"));
}

// The reader announces the end of a books sync from a computer; the library syncs five seconds
// later, and a sync queued again replaces the one still waiting.
TEST_F(EDBooksPListCoursesSyncTest, TheReadersAnnouncementQueuesOneSyncFiveSecondsLater) {
  writeBooks({bookEntry(QStringLiteral("a.pdf"), QStringLiteral("A"), QStringLiteral("application/pdf"), {})});
  library->syncQueue()->setSuspended(true);
  // The application delegate passes the reader's announcements on to the default centre.
  NSNotificationCenter::defaultCenter()->postNotificationName(platform::kBooksSyncBeganNotification);
  NSNotificationCenter::defaultCenter()->postNotificationName(platform::kBooksSyncFinishedNotification);
  advance(4.9);
  EXPECT_EQ(library->syncQueue()->operationCount(), 0u);
  advance(0.2);
  EXPECT_EQ(library->syncQueue()->operationCount(), 1u);
  const auto waiting = library->syncQueue()->operations();
  library->syncWithBooksLibrary();
  EXPECT_TRUE(waiting.at(0)->isCancelled());

  library->syncQueue()->setSuspended(false);
  EXPECT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }));
  EXPECT_EQ(rows<EDMaterial>(EDMaterial::entityName).size(), 1u);
}

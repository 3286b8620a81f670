#include "ChildTestRun.h"
#include "LumoraTest.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "AssetsEngine/AEAnnotationSidecar.h"
#include "Services/Books/BooksLibrary.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

using namespace lumora::test;

namespace {
const QString kAEAnnotationSidecarTest_own = QStringLiteral("com.zelvar.lumora-sync.plist");
const QString kAEAnnotationSidecarTest_reader = QStringLiteral("com.zelvar.paginet-sync.plist");
} // namespace

class AEAnnotationSidecarTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    openStore();
  }
  // The store and defaults of the data folder as it stands.
  void openStore() {
    NSUserDefaults::resetStandardUserDefaults();
    provider = std::make_shared<AEAnnotationProvider>(false);
    provider->loadCoreData();
    moc = provider->newManagedObjectContext();
    ASSERT_TRUE(QDir().mkpath(platform::booksDirectory()));
  }
  void TearDown() override {
    moc.reset();
    provider.reset();
    NSUserDefaults::resetStandardUserDefaults();
    LumoraTest::TearDown();
  }
  static qulonglong unixNow() { return qulonglong(NSDate::date().timeIntervalSince1970()); }
  AEAnnotationPtr add(const QString &uuid, const QString &text, double secondsAgo = 0, bool deleted = false) {
    auto a = AEAnnotation::insertAnnotationWithAssetID("BOOK", kAEAnnotationCreatorIdentifierLumora, uuid, moc);
    a->setAnnotationType(2);
    a->setAnnotationSelectedText(text);
    a->setAnnotationVersion(kAEAnnotationVersion4);
    if (deleted) a->setAnnotationDeleted(true);
    a->setAnnotationModificationDate(NSDate::dateWithTimeIntervalSinceNow(-secondsAgo));
    return a;
  }
  void save() { ASSERT_TRUE(provider->saveManagedObjectContext(moc)); }
  static QString path(const QString &name) { return QDir(platform::booksDirectory()).filePath(name); }
  static QVariantMap container(const QString &name) {
    return platform::readForeignPropertyList(path(name))
        .value_or(QVariantMap())
        .value("Bookmark-Container-12202011")
        .toMap();
  }
  // A reader's entry in the modern dictionary form.
  static QVariantMap entry(const QString &uuid, const QString &text, qulonglong modified, bool deleted = false) {
    QVariantMap e{{"annotationAssetID", "BOOK"},
                  {"annotationCreatorIdentifier", kAEAnnotationCreatorIdentifierLumora},
                  {"annotationDeleted", deleted},
                  {"annotationType", 2},
                  {"annotationSelectedText", text},
                  {"annotationModificationDate", modified},
                  {"annotationCreationDate", modified}};
    if (!uuid.isNull()) e.insert("annotationUuid", uuid);
    return e;
  }
  static void writeReaderSidecar(const QVariantList &list, const QVariant &revision = "4") {
    QVariantMap c{{"Generation", 1234}};
    if (revision.isValid()) {
      c.insert("Wrapper-Revision", revision);
      c.insert(revision.toString(), list);
    } else {
      c.insert("Bookmarks", list);
    }
    ASSERT_TRUE(platform::writeOwnSidecar({{"Bookmark-Container-12202011", c}}, path(kAEAnnotationSidecarTest_reader)));
  }
  void merge() {
    bool done = false;
    AEAnnotationSidecarConsumer(kAEAnnotationSidecarTest_reader).mergeIntoAnnotationProvider(provider, [&] { done = true; });
    EXPECT_TRUE(done);
    moc->reset();
  }
  std::map<QString, std::pair<QString, bool>> stored() {
    std::map<QString, std::pair<QString, bool>> rows;
    for (const auto &a : AEAnnotation::annotationsForPredicate(AEAnnotation::predicateForAllAnnotationsIncludingDeleted(true), moc)) {
      EXPECT_FALSE(rows.count(a->annotationUuid())) << "uuid twice: " << a->annotationUuid().toStdString();
      rows[a->annotationUuid()] = {a->annotationSelectedText(), a->isAnnotationDeleted()};
    }
    return rows;
  }

  AEAnnotationProviderPtr provider;
  NSManagedObjectContextPtr moc;
};

TEST_F(AEAnnotationSidecarTest, RewriteWritesOnceUntilTheStoreChangesAndKeepsOthersEntries) {
  add("u1", "one", 30);
  add("u2", "two", 10);
  add("gone", "x", 100 * 86400.0, true); // a tombstone past the age limit does not travel
  save();
  ASSERT_TRUE(platform::writeOwnSidecar({{"Other", "kept"}}, path(kAEAnnotationSidecarTest_own)));
  AEAnnotationSidecarProducer producer(kAEAnnotationSidecarTest_own);
  bool done = false;
  producer.rewriteWithAnnotationProvider(provider, [&] { done = true; });
  EXPECT_TRUE(done);
  const auto file = platform::readForeignPropertyList(path(kAEAnnotationSidecarTest_own)).value_or(QVariantMap());
  EXPECT_EQ(file.value("Other").toString(), "kept");
  QVariantMap c = container(kAEAnnotationSidecarTest_own);
  EXPECT_EQ(c.value("Generation").toULongLong(), unixNow() - 10);
  EXPECT_EQ(c.value("Wrapper-Revision").toString(), "4");
  EXPECT_EQ(c.value("4").toList().size(), 2u);
  EXPECT_EQ(producer.cachedGeneration(), unixNow() - 10);

  // Unchanged store and file present: not written again (a marker generation stays).
  c.insert("Generation", 7);
  ASSERT_TRUE(platform::writeOwnSidecar({{"Bookmark-Container-12202011", c}}, path(kAEAnnotationSidecarTest_own)));
  AEAnnotationSidecarProducer(kAEAnnotationSidecarTest_own).rewriteWithAnnotationProvider(provider, {});
  EXPECT_EQ(container(kAEAnnotationSidecarTest_own).value("Generation").toULongLong(), 7u);
  // The file gone: written again.
  ASSERT_TRUE(QFile::remove(path(kAEAnnotationSidecarTest_own)));
  AEAnnotationSidecarProducer(kAEAnnotationSidecarTest_own).rewriteWithAnnotationProvider(provider, {});
  EXPECT_EQ(container(kAEAnnotationSidecarTest_own).value("Generation").toULongLong(), unixNow() - 10);

  // A write that fails keeps the old generation, so the next rewrite tries again.
  advance(5);
  add("u3", "three");
  save();
  ASSERT_TRUE(QFile::remove(path(kAEAnnotationSidecarTest_own)));
  ASSERT_TRUE(QDir().mkpath(path(kAEAnnotationSidecarTest_own))); // a folder in the file's place
  AEAnnotationSidecarProducer(kAEAnnotationSidecarTest_own).rewriteWithAnnotationProvider(provider, {});
  EXPECT_EQ(producer.cachedGeneration(), unixNow() - 15);
  ASSERT_TRUE(QDir(path(kAEAnnotationSidecarTest_own)).removeRecursively());
  AEAnnotationSidecarProducer(kAEAnnotationSidecarTest_own).rewriteWithAnnotationProvider(provider, {});
  EXPECT_EQ(producer.cachedGeneration(), unixNow());
  EXPECT_EQ(container(kAEAnnotationSidecarTest_own).value("4").toList().size(), 3u);
}

TEST_F(AEAnnotationSidecarTest, MergeTakesWhatIsStrictlyNewerAndChecksEveryEntry) {
  const qulonglong now = unixNow();
  add("same", "local same", 0);
  add("older", "local older", 100);
  add("deleted", "local deleted", 100, true);
  save();
  QVariantMap wrongType = entry("typed", "x", now);
  wrongType.insert("annotationUuid", 42);
  QVariantMap textDate = entry("typed2", "x", now);
  textDate.insert("annotationModificationDate", "yesterday");
  writeReaderSidecar({
      entry("same", "reader same", now),          // the same second: the store's stays
      entry("older", "reader older", now),        // newer: taken
      entry("deleted", "reader undeleted", now),  // a deletion in the store is never undone
      entry("new", "reader new", now),            // inserted
      entry("dup", "dup old", now - 50),          // one uuid twice: inserted once, the newest
      entry("dup", "dup new", now - 5),
      entry(QString(), "no uuid", now),           // skipped
      entry("oldtomb", "x", now - 91 * 86400, true), // a tombstone past 90 days is refused
      entry("oddtomb", "x", 1000, true),          // an untrustworthy stamp always counts
      QVariant("not a dictionary"),
      wrongType,
      textDate,
  });
  merge();
  const std::map<QString, std::pair<QString, bool>> expected{
      {"same", {"local same", false}},       {"older", {"reader older", false}}, {"deleted", {"local deleted", true}},
      {"new", {"reader new", false}},        {"dup", {"dup new", false}},        {"oddtomb", {"", true}},
  };
  auto rows = stored();
  rows["oddtomb"].first.clear(); // a tombstone carries no text of interest
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(AEAnnotationSidecarConsumer(kAEAnnotationSidecarTest_reader).cachedGeneration(), 1234u);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->stringForKey(kAEAnnotationSidecarTest_reader + "-Timestamp").isEmpty());

  // A deletion in the sidecar reaches an older live annotation.
  writeReaderSidecar({entry("older", "reader older", now + 1, true)});
  advance(2);
  merge();
  EXPECT_TRUE(stored()["older"].second);
}

TEST_F(AEAnnotationSidecarTest, RevisionsTheApplicationCannotReadAreRefused) {
  const qulonglong now = unixNow();
  const struct {
    QVariant revision;
    bool read;
  } cases[] = {{"5", false}, {"4", true}, {"3", true}, {QVariant(), true}, {42, false}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.revision.toString().toStdString());
    const QString uuid = QStringLiteral("r%1").arg(n++);
    writeReaderSidecar({entry(uuid, "t", now)}, c.revision);
    merge();
    EXPECT_EQ(stored().count(uuid), c.read ? 1u : 0u);
  }
  // No file: nothing merged, the completion still runs, the time stamp key is removed.
  ASSERT_TRUE(QFile::remove(path(kAEAnnotationSidecarTest_reader)));
  merge();
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey(kAEAnnotationSidecarTest_reader + "-Timestamp").isNull() ||
              !NSUserDefaults::standardUserDefaults()->objectForKey(kAEAnnotationSidecarTest_reader + "-Timestamp").isValid());
}

TEST_F(AEAnnotationSidecarTest, ManyNewEntriesArriveInBatches) {
  const qulonglong now = unixNow();
  QVariantList list;
  for (int i = 0; i < 120; ++i)
    list << entry(QStringLiteral("b%1").arg(i), "t", now);
  writeReaderSidecar(list);
  int saves = 0;
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [&](const NSNotification &) { ++saves; }, NSManagedObjectContextDidSaveNotification);
  merge();
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  EXPECT_EQ(stored().size(), 120u);
  EXPECT_GE(saves, 3);
}

TEST_F(AEAnnotationSidecarTest, TheReadersOwnFileMergesAndOurRewriteKeepsItsOtherEntries) {
  // Written by another property-list writer (tests/fixtures/sidecar/make-reader-sidecar.py).
  ASSERT_TRUE(QFile::copy(fixturePath("sidecar/reader-sidecar.plist"), path(kAEAnnotationSidecarTest_reader)));
  merge();
  const auto rows = stored();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.at("reader-highlight"), std::make_pair(QString("The sea was calm."), false));
  EXPECT_TRUE(rows.at("reader-deleted").second);
  EXPECT_EQ(AEAnnotationSidecarConsumer(kAEAnnotationSidecarTest_reader).cachedGeneration(), 1393761000u);
  // Our producer writing into that file keeps what the reader put there.
  AEAnnotationSidecarProducer(kAEAnnotationSidecarTest_reader).rewriteWithAnnotationProvider(provider, {});
  const auto file = platform::readForeignPropertyList(path(kAEAnnotationSidecarTest_reader)).value_or(QVariantMap());
  EXPECT_EQ(file.value("ReaderPreferences").toMap().value("fontSize").toInt(), 14);
}

// A merge killed between its batches (SIGKILL of a child process of this binary on its own data
// folder) and merged again after restart ends where a merge that was never killed ends.
namespace {
const char kSidecarChildDirectory[] = "LUMORA_SIDECAR_CHILD_DIR";
const char kSidecarChildSeed[] = "LUMORA_SIDECAR_CHILD_SEED";
const char kSidecarChildKillAt[] = "LUMORA_SIDECAR_CHILD_KILL_AT";
constexpr int kSidecarKillNew = 120;
} // namespace

// The child's side: seeds the data folder when asked, reports the store, merges the reader's
// sidecar (killing itself after the given save of the merge) and reports again.
class AEAnnotationSidecarChild : public AEAnnotationSidecarTest {
protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty(kSidecarChildDirectory)) GTEST_SKIP() << "runs only as the child of a kill test";
    LumoraTest::SetUp();
    platform::setDataDirectory(qEnvironmentVariable(kSidecarChildDirectory));
    openStore();
  }
  void TearDown() override {
    if (!IsSkipped()) AEAnnotationSidecarTest::TearDown();
  }
  // Every row with every stored attribute, and the generation the consumer cached.
  void report(const QString &name) {
    QVariantMap rows;
    int count = 0;
    auto context = provider->newManagedObjectContext();
    for (const auto &a :
         AEAnnotation::annotationsForPredicate(AEAnnotation::predicateForAllAnnotationsIncludingDeleted(true), context)) {
      rows.insert(a->annotationUuid(), storedAttributes(*a));
      ++count; // a uuid twice shows as more rows than uuids
    }
    const QVariant generation =
        NSUserDefaults::standardUserDefaults()->objectForKey(kAEAnnotationSidecarTest_reader + "-Generation");
    ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(
        QVariantMap{{"rows", rows}, {"count", count}, {"generation", generation.isValid() ? generation.toLongLong() : -1}},
        QDir(qEnvironmentVariable(kSidecarChildDirectory)).filePath(name), NSPropertyListBinaryFormat_v1_0, true));
  }
};

TEST_F(AEAnnotationSidecarChild, MergesUntilKilled) {
  if (qEnvironmentVariableIntValue(kSidecarChildSeed)) {
    // Five of this device's annotations the reader changed later, one it deleted, and many new.
    const qulonglong now = unixNow();
    QVariantList list;
    for (int i = 0; i < 5; ++i) {
      add(QStringLiteral("old%1").arg(i), "before", 100);
      list << entry(QStringLiteral("old%1").arg(i), "changed by the reader", now);
    }
    add("gone", "deleted there", 100);
    list << entry("gone", "deleted there", now, true);
    for (int i = 0; i < kSidecarKillNew; ++i)
      list << entry(QStringLiteral("new%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("text %1").arg(i), now - i);
    save();
    writeReaderSidecar(list);
  }
  report("before.plist");
  int saves = 0;
  const int killAt = qEnvironmentVariableIntValue(kSidecarChildKillAt);
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [&](const NSNotification &) {
        if (++saves == killAt) std::raise(SIGKILL);
      },
      NSManagedObjectContextDidSaveNotification);
  merge();
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  report("after.plist");
}

class AEAnnotationSidecarKillTest : public AEAnnotationSidecarTest {
protected:
  // Runs the child on the folder to its end; true when it was killed.
  static bool runChild(const QString &folder, bool seed, int killAt) {
    return runChildTest("AEAnnotationSidecarChild.MergesUntilKilled",
                        {{kSidecarChildDirectory, folder},
                         {kSidecarChildSeed, seed ? "1" : "0"},
                         {kSidecarChildKillAt, QString::number(killAt)}});
  }
  static QVariantMap reportOf(const QString &folder, const char *name) {
    return NSPropertyListSerialization::propertyListWithContentsOfFile(QDir(folder).filePath(name)).toMap();
  }
  static int newRows(const QVariantMap &report) {
    int n = 0;
    for (const QString &uuid : report.value("rows").toMap().keys())
      n += uuid.startsWith("new");
    return n;
  }
};

TEST_F(AEAnnotationSidecarKillTest, AMergeKilledBetweenBatchesEndsAfterRestartAsOneNeverKilled) {
  const QString reference = QDir(dataDir()).filePath("reference");
  ASSERT_TRUE(QDir().mkpath(reference));
  ASSERT_FALSE(runChild(reference, true, 0));
  const QVariantMap unkilled = reportOf(reference, "after.plist");
  ASSERT_EQ(newRows(unkilled), kSidecarKillNew);
  EXPECT_EQ(unkilled.value("count").toInt(), kSidecarKillNew + 6);
  EXPECT_GT(unkilled.value("generation").toLongLong(), 0);
  const QVariantMap rows = unkilled.value("rows").toMap();
  EXPECT_EQ(rows.value("old4").toMap().value("annotationSelectedText").toString(), "changed by the reader");
  EXPECT_TRUE(rows.value("gone").toMap().value("annotationDeleted").toBool());

  // Killed after the first and second batch of new entries, and after the last of them (before
  // the changed ones are written).
  const struct {
    int killAt, newRowsKept;
  } cases[] = {{1, 50}, {2, 100}, {3, kSidecarKillNew}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.killAt);
    const QString folder = QDir(dataDir()).filePath(QStringLiteral("killed-%1").arg(c.killAt));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(runChild(folder, true, c.killAt));
    ASSERT_FALSE(runChild(folder, false, 0));
    const QVariantMap killed = reportOf(folder, "before.plist");
    EXPECT_EQ(newRows(killed), c.newRowsKept);
    EXPECT_EQ(killed.value("generation").toLongLong(), -1) << "no generation cached for a merge cut short";
    EXPECT_EQ(reportOf(folder, "after.plist"), unkilled);
  }
}

#include "Network/LMRStackableJSONCache.h"
#include "Network/LMRDiskCacheDataSource.h"
#include "Network/LMRMemoryCacheDataSource.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRStackableImageCache.h"
#include "Network/LMRTeacherSessionData.h"

#include "Foundation/NSFileManager.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSNotificationCenter.h"
#include "Teacher/LMRActivity.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRTeacher.h"

#include "UIKit/UIApplication.h"

#include "LumoraTest.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>

namespace {

using lumora::test::LumoraTest;

class LMRStackableJSONCacheTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    LMRQXSession::setSharedInstance(nullptr);
    cache()->setNewDiskCacheDirectory(QStringLiteral("courses"));
  }
  void TearDown() override {
    LMRQXSession::setSharedInstance(nullptr);
    LumoraTest::TearDown();
  }
  static void signIn(long long zelvarId) {
    auto teacher = std::make_shared<LMRTeacher>();
    teacher->setZelvarId(zelvarId);
    LMRQXSession::sharedInstance()->teacherSessionData()->setTeacher(teacher);
  }

  static const LMRStackableJSONCachePtr &cache() { return LMRStackableJSONCache::sharedInstance(); }
  static LMRDiskCacheDataSourcePtr disk() {
    return std::dynamic_pointer_cast<LMRDiskCacheDataSource>(cache()->fullCourseCache()->nextDataSource());
  }
  // The write below the top layer runs on a background queue.
  static bool waitForFile(const QString &path) {
    for (int i = 0; i < 2000; ++i) {
      if (NSFileManager::defaultManager()->fileExistsAtPath(path)) return true;
      waitForOtherThreads();
    }
    return false;
  }

  static LMRCoursePtr course(const QString &id, const QString &name) {
    auto course = std::make_shared<LMRCourse>();
    course->setExternalId(id);
    course->setLongName(name);
    course->setVersionValue(QStringLiteral("3"));
    return course;
  }
};

TEST_F(LMRStackableJSONCacheTest, KeysIgnoreCaseAndBlanksAndBlankIDsHaveNone) {
  const QString key = cache()->keyForExternalId(QStringLiteral("c42"));
  EXPECT_TRUE(key.endsWith(QStringLiteral("_C42")));
  EXPECT_EQ(cache()->keyForExternalId(QStringLiteral("  C42\n")), key);
  EXPECT_TRUE(cache()->keyForExternalId(QStringLiteral(" \t ")).isNull());

  cache()->setFullCourse(course(QStringLiteral("C42"), QStringLiteral("Biology")), QStringLiteral(" \n"));
  EXPECT_EQ(cache()->fullCourseCache()->size(), 0);
  EXPECT_FALSE(cache()->fullCourseForExternalId(QStringLiteral(" ")));

  cache()->setFullCourse(course(QStringLiteral("C42"), QStringLiteral("Biology")), QStringLiteral("c42"));
  const auto read = cache()->fullCourseForExternalId(QStringLiteral(" C42 "));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->longName(), QStringLiteral("Biology"));
  EXPECT_EQ(read->versionValue(), QStringLiteral("3"));
  // Every read is a new object.
  EXPECT_NE(cache()->fullCourseForExternalId(QStringLiteral("C42")), read);
  EXPECT_TRUE(waitForFile(disk()->pathForKey(key)));
}

TEST_F(LMRStackableJSONCacheTest, DiskKeepsTheCourseAcrossARestartAndFillsMemoryAgain) {
  cache()->setFullCourse(course(QStringLiteral("C7"), QStringLiteral("Chemistry")), QStringLiteral("C7"));
  const QString path = disk()->pathForKey(cache()->keyForExternalId(QStringLiteral("C7")));
  EXPECT_TRUE(path.endsWith(QStringLiteral("_JCACHE")));
  ASSERT_TRUE(waitForFile(path));

  // A new process: an empty memory layer over the same folder.
  cache()->setNewDiskCacheDirectory(QStringLiteral("courses"));
  EXPECT_EQ(cache()->fullCourseCache()->size(), 0);
  const auto read = cache()->fullCourseForExternalId(QStringLiteral("C7"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->longName(), QStringLiteral("Chemistry"));
  EXPECT_EQ(cache()->fullCourseCache()->size(), 1);

  // emptyCache keeps the file; emptyAllCaches deletes cache files only.
  const QString other = disk()->cacheDirectory() + QStringLiteral("/notes.txt");
  ASSERT_TRUE(NSFileManager::defaultManager()->createFileAtPath(other, "keep"));
  cache()->emptyCache();
  EXPECT_EQ(cache()->fullCourseCache()->size(), 0);
  EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(path));
  EXPECT_EQ(disk()->size(), 2);
  cache()->emptyAllCaches();
  EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(path));
  EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(other));
  EXPECT_FALSE(cache()->fullCourseForExternalId(QStringLiteral("C7")));
}

TEST_F(LMRStackableJSONCacheTest, TheSignedInTeacherLeadsTheKey) {
  EXPECT_EQ(cache()->keyForExternalId(QStringLiteral("c1")), QStringLiteral("(null)_C1"));
  signIn(12345678901LL);
  EXPECT_EQ(cache()->keyForExternalId(QStringLiteral("c1")), QStringLiteral("12345678901_C1"));
  cache()->setFullCourse(course(QStringLiteral("C1"), QStringLiteral("Mine")), QStringLiteral("C1"));
  EXPECT_TRUE(waitForFile(disk()->pathForKey(cache()->keyForExternalId(QStringLiteral("C1")))));
  signIn(7);
  EXPECT_FALSE(cache()->fullCourseForExternalId(QStringLiteral("C1")));
  signIn(12345678901LL);
  ASSERT_TRUE(cache()->fullCourseForExternalId(QStringLiteral("C1")));
}

TEST_F(LMRStackableJSONCacheTest, UnreadableBytesGiveNoCourse) {
  const QString key = cache()->keyForExternalId(QStringLiteral("C9"));
  cache()->fullCourseCache()->setDataWithKey("<html>not json</html>", key);
  EXPECT_FALSE(cache()->fullCourseForExternalId(QStringLiteral("C9")));
  EXPECT_TRUE(waitForFile(disk()->pathForKey(key)));
  cache()->emptyAllCaches();
  cache()->fullCourseCache()->setDataWithKey("\"a text\"", key);
  EXPECT_FALSE(cache()->fullCourseForExternalId(QStringLiteral("C9")));
  EXPECT_TRUE(waitForFile(disk()->pathForKey(key)));
}

// A read answers a copy of the course it keeps mapped; whatever changed the bytes since, or the
// reader's own changes to its copy, must never come back from a later read.
TEST_F(LMRStackableJSONCacheTest, KeptCoursesNeverServeWhatChangedSince) {
  const QString id = QStringLiteral("C5");
  const QString key = cache()->keyForExternalId(id);
  const auto renamed = [&](const QString &name) {
    return NSJSONSerialization::dataWithJSONObject(
        LMRQXSession::sharedInstance()->objectMapper()->JSONObjectFromObject(course(id, name)));
  };
  struct Change {
    const char *what;
    std::function<void(const QString &name)> change;
  };
  const Change changes[] = {
      {"a write of the course", [&](const QString &name) { cache()->setFullCourse(course(id, name), id); }},
      {"bytes written into the layers",
       [&](const QString &name) { cache()->fullCourseCache()->setDataWithKey(renamed(name), key); }},
      {"the memory layer emptied, the file rewritten",
       [&](const QString &name) {
         cache()->emptyCache();
         disk()->setDataWithKey(renamed(name), key);
       }},
      {"a new process over the same folder",
       [&](const QString &name) {
         disk()->setDataWithKey(renamed(name), key);
         cache()->setNewDiskCacheDirectory(QStringLiteral("courses"));
       }},
  };
  int round = 0;
  for (const Change &c : changes) {
    SCOPED_TRACE(c.what);
    cache()->setFullCourse(course(id, QStringLiteral("Before")), id);
    waitForOtherThreads(); // the write below, so that it cannot land after a change's own
    ASSERT_TRUE(cache()->fullCourseForExternalId(id));
    ASSERT_EQ(cache()->fullCourseForExternalId(id)->longName(), QStringLiteral("Before")); // served kept
    const QString name = QStringLiteral("After %1").arg(++round);
    c.change(name);
    const auto read = cache()->fullCourseForExternalId(id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->longName(), name);
    EXPECT_EQ(cache()->fullCourseForExternalId(id)->longName(), name);
  }

  // The reader's copy is its own: a change to it stays out of the kept course.
  const auto mine = cache()->fullCourseForExternalId(id);
  ASSERT_TRUE(mine);
  mine->setVersionValue(QString());
  mine->setLongName(QStringLiteral("Edited, never saved"));
  const auto again = cache()->fullCourseForExternalId(id);
  EXPECT_NE(again, mine);
  EXPECT_EQ(again->versionValue(), QStringLiteral("3"));
  EXPECT_EQ(again->longName(), QStringLiteral("After 4"));

  // A memory warning lets the kept courses go; the bytes still answer.
  EXPECT_EQ(cache()->keptCourseCount(), 1);
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidReceiveMemoryWarningNotification);
  EXPECT_EQ(cache()->keptCourseCount(), 0);
  EXPECT_EQ(cache()->fullCourseForExternalId(id)->longName(), QStringLiteral("After 4"));

  // Bounded: the courses read least recently go first.
  for (int i = 0; i < LMRStackableJSONCache::kKeptCourseLimit + 2; ++i) {
    const QString other = QStringLiteral("K%1").arg(i);
    cache()->setFullCourse(course(other, other), other);
    ASSERT_TRUE(cache()->fullCourseForExternalId(other));
  }
  EXPECT_EQ(cache()->keptCourseCount(), LMRStackableJSONCache::kKeptCourseLimit);
}

// The copy a read answers shares nothing with the kept course, and keeps what the course shares
// within itself: an activity's materials are the course's own objects.
TEST_F(LMRStackableJSONCacheTest, ACopyOfACourseKeepsItsOwnSharing) {
  // Made whole at once, and made as it is used (what a read answers from the kept course).
  const struct {
    const char *kind;
    std::function<LMRModelObjectPtr(const LMRCoursePtr &)> copy;
  } kinds[] = {
      {"whole", [](const LMRCoursePtr &c) { return c->deepCopy(); }},
      {"as used", [](const LMRCoursePtr &c) { return c->copyOfUnchanging(); }},
  };
  for (const auto &kind : kinds) {
    SCOPED_TRACE(kind.kind);
    auto material = std::make_shared<LMRMaterial>();
    material->setExternalId(QStringLiteral("M1"));
    auto activity = std::make_shared<LMRActivity>();
    activity->setMaterialsList(QList<LMRMaterialPtr>{material});
    auto post = std::make_shared<LMRPost>();
    post->setActivities(QList<LMRActivityPtr>{activity});
    auto original = course(QStringLiteral("C1"), QStringLiteral("Biology"));
    original->setMaterials(QList<LMRMaterialPtr>{material});
    original->setPosts(QList<LMRPostPtr>{post});

    const auto copy = std::static_pointer_cast<LMRCourse>(kind.copy(original));
    ASSERT_NE(copy, original);
    // Reached the other way round first: still the one copy of the material.
    ASSERT_EQ(copy->posts().size(), 1);
    ASSERT_EQ(copy->posts()[0]->activities().size(), 1);
    const auto reached = copy->posts()[0]->activities()[0]->materialsList().value(0);
    EXPECT_NE(copy->posts()[0], post);
    ASSERT_EQ(copy->materials().size(), 1);
    const auto copiedMaterial = copy->materials()[0];
    EXPECT_NE(copiedMaterial, material);
    EXPECT_EQ(reached, copiedMaterial);
    EXPECT_EQ(copiedMaterial->externalId(), QStringLiteral("M1"));
    copiedMaterial->setExternalId(QStringLiteral("changed"));
    copy->posts()[0]->activities()[0]->setMaterialsList(QList<LMRMaterialPtr>{});
    EXPECT_EQ(material->externalId(), QStringLiteral("M1"));
    EXPECT_EQ(activity->materialsList().size(), 1);
    EXPECT_EQ(copy->longName(), QStringLiteral("Biology"));
    // A second copy is as the original is, whatever became of the first.
    const auto second = std::static_pointer_cast<LMRCourse>(kind.copy(original));
    ASSERT_EQ(second->materials().size(), 1);
    EXPECT_EQ(second->materials()[0]->externalId(), QStringLiteral("M1"));
    EXPECT_NE(second->materials()[0], copiedMaterial);
    EXPECT_EQ(second->posts()[0]->activities()[0]->materialsList().size(), 1);
  }
}

TEST_F(LMRStackableJSONCacheTest, ChangesDeepInsideAReadStayInThatRead) {
  const QString id = QStringLiteral("C6");
  auto written = course(id, QStringLiteral("Optics"));
  auto post = std::make_shared<LMRPost>();
  post->setTitle(QStringLiteral("Lenses"));
  written->setPosts(QList<LMRPostPtr>{post});
  cache()->setFullCourse(written, id);
  // The first read maps the bytes, the second answers from the kept course: each is its own.
  const auto first = cache()->fullCourseForExternalId(id);
  const auto second = cache()->fullCourseForExternalId(id);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->posts().size(), 1);
  first->posts()[0]->setTitle(QStringLiteral("Mirrors"));
  first->setPosts(QList<LMRPostPtr>{first->posts()[0], std::make_shared<LMRPost>()});
  ASSERT_EQ(second->posts().size(), 1);
  EXPECT_EQ(second->posts()[0]->title(), QStringLiteral("Lenses"));
  EXPECT_NE(second->posts()[0], first->posts()[0]);
  second->posts()[0]->setTitle(QStringLiteral("Prisms"));
  const auto third = cache()->fullCourseForExternalId(id);
  ASSERT_EQ(third->posts().size(), 1);
  EXPECT_EQ(third->posts()[0]->title(), QStringLiteral("Lenses"));
  EXPECT_EQ(first->posts()[0]->title(), QStringLiteral("Mirrors"));
  // A read outlives the kept course it came from.
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidReceiveMemoryWarningNotification);
  EXPECT_EQ(cache()->keptCourseCount(), 0);
  EXPECT_EQ(third->posts()[0]->title(), QStringLiteral("Lenses"));
}

TEST_F(LMRStackableJSONCacheTest, LayersStayWithinTheirByteLimits) {
  // Memory: the entries written longest ago go first; the entry just written stays even alone.
  LMRMemoryCacheDataSource memory(10);
  memory.setDataWithKey("aaaa", QStringLiteral("a"));
  memory.setDataWithKey("bbbb", QStringLiteral("b"));
  memory.setDataWithKey("cccc", QStringLiteral("c"));
  EXPECT_EQ(memory.size(), 2);
  EXPECT_TRUE(memory.getDataWithKey(QStringLiteral("a")).isNull());
  memory.setDataWithKey("an entry above the limit", QStringLiteral("big"));
  EXPECT_EQ(memory.size(), 1);
  EXPECT_FALSE(memory.getDataWithKey(QStringLiteral("big")).isNull());

  // Disk: the cache files stay under the limit, and the file just written is kept.
  LMRDiskCacheDataSource bounded(QStringLiteral("bounded"), 10);
  for (const char *key : {"k1", "k2", "k3", "k4"})
    bounded.setDataWithKey("1234", QString::fromLatin1(key));
  EXPECT_LE(bounded.size(), 2);
  EXPECT_EQ(bounded.getDataWithKey(QStringLiteral("k4")), QByteArray("1234"));
  // A miss below fills this layer.
  auto below = std::make_shared<LMRMemoryCacheDataSource>();
  below->setDataWithKey("from below", QStringLiteral("x"));
  LMRDiskCacheDataSource filled(QStringLiteral("filled"));
  filled.setNextDataSource(below);
  EXPECT_EQ(filled.getDataWithKey(QStringLiteral("x")), QByteArray("from below"));
  below->clearCache();
  EXPECT_EQ(filled.getDataWithKey(QStringLiteral("x")), QByteArray("from below"));
  EXPECT_EQ(LMRDiskCacheDataSource(QStringLiteral("../escape")).size(), 0);
}

// The caches folder removed under a running cache (a clean-up): the next write makes it again.
TEST_F(LMRStackableJSONCacheTest, AWriteAfterTheFolderWentMakesItAgain) {
  LMRDiskCacheDataSource disk(QStringLiteral("removed"));
  ASSERT_TRUE(QDir(disk.cacheDirectory()).removeRecursively());
  disk.setDataWithKey("kept", QStringLiteral("k"));
  EXPECT_EQ(disk.getDataWithKey(QStringLiteral("k")), QByteArray("kept"));
  EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(disk.pathForKey(QStringLiteral("k"))));
}

TEST_F(LMRStackableJSONCacheTest, ImageCacheKeepsBytesUnderTheCallersKey) {
  auto images = std::make_shared<LMRStackableImageCache>();
  images->addImageDataForKey("png bytes", QStringLiteral("cover-1"));
  EXPECT_EQ(images->imageDataForKey(QStringLiteral("cover-1")), QByteArray("png bytes"));
  images->addImageDataForKey(QByteArray(), QStringLiteral("none"));
  EXPECT_TRUE(images->imageDataForKey(QStringLiteral("none")).isNull());
}

} // namespace

#include "LumoraTest.h"
#include "TestImages.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"
#include "Services/ServicePaths.h"
#include "Services/ServiceRegistry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <sqlite3.h>

using namespace lumora::test;
using platform::ServiceRegistry;

namespace {

class MediaLibraryTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    ServiceRegistry::reset();
    m_library = MPMediaLibrary::defaultMediaLibrary();
  }
  void TearDown() override {
    m_library.reset();
    ServiceRegistry::reset();
    LumoraTest::TearDown();
  }

  QString sourceFile(const QString &name, const QByteArray &bytes = "media") {
    const QString path = platform::dataDirectory() + QStringLiteral("/") + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  quint64 import(const QString &title, const QString &album, MPMediaType type, QVariantMap more = {}) {
    more.insert(MPMediaItemPropertyTitle, title);
    more.insert(MPMediaItemPropertyAlbumTitle, album);
    more.insert(MPMediaItemPropertyMediaType, QVariant::fromValue(type));
    const quint64 pid = m_library->importItem(sourceFile(title + QStringLiteral(".m4a")), more);
    EXPECT_NE(pid, 0u) << title.toStdString();
    return pid;
  }

  static QStringList titles(const std::vector<MPMediaItemPtr> &items) {
    QStringList result;
    for (const auto &item : items)
      result << item->valueForProperty(MPMediaItemPropertyTitle).toString();
    return result;
  }

  MPMediaLibraryPtr m_library;
};

TEST_F(MediaLibraryTest, MediaTypeFiltersMatchAnyBitAndAlbumsGroup) {
  import(QStringLiteral("podcast"), QStringLiteral("A"), MPMediaTypePodcast);
  import(QStringLiteral("course audio"), QStringLiteral("A"), MPMediaTypeAudioITunesU);
  import(QStringLiteral("video podcast"), QStringLiteral("B"), MPMediaTypeVideoPodcast);
  import(QStringLiteral("course video"), QStringLiteral("B"), MPMediaTypeVideoITunesU);
  import(QStringLiteral("music"), QStringLiteral("A"), 1);
  struct Case {
    MPMediaType mask;
    QStringList expected;
  } cases[] = {
      {4104, {"course audio", "course video"}},    {5130, {"podcast", "course audio", "video podcast", "course video"}},
      {10, {"podcast", "course audio"}},           {5120, {"video podcast", "course video"}},
      {0xFF00, {"video podcast", "course video"}}, {1, {"music"}},
  };
  MPMediaQuery query(m_library);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mask);
    const auto filter =
        MPMediaPropertyPredicate::predicateWithValue(QVariant::fromValue(c.mask), MPMediaItemPropertyMediaType);
    query.addFilterPredicate(filter);
    EXPECT_EQ(titles(query.items()), c.expected);
    query.removeFilterPredicate(filter);
  }
  EXPECT_EQ(query.items().size(), 5u);

  query.setGroupingType(MPMediaGroupingAlbum);
  query.addFilterPredicate(
      MPMediaPropertyPredicate::predicateWithValue(QVariant::fromValue(quint64(5130)), MPMediaItemPropertyMediaType));
  const auto albums = query.collections();
  ASSERT_EQ(albums.size(), 2u);
  EXPECT_EQ(titles(albums[0]->items()), (QStringList{"podcast", "course audio"}));
  EXPECT_EQ(titles(albums[1]->items()), (QStringList{"video podcast", "course video"}));
  const QVariant albumID = albums[0]->valueForProperty(MPMediaEntityPropertyPersistentID);
  EXPECT_NE(albumID.toULongLong(), 0u);
  EXPECT_NE(albumID, albums[1]->valueForProperty(MPMediaEntityPropertyPersistentID));

  // Every item of the album, whatever its type, and only by a bound value.
  MPMediaQuery byAlbum(m_library);
  byAlbum.addFilterPredicate(
      MPMediaPropertyPredicate::predicateWithValue(albumID, MPMediaItemPropertyAlbumPersistentID));
  EXPECT_EQ(titles(byAlbum.items()), (QStringList{"podcast", "course audio", "music"}));
  MPMediaQuery hostile(m_library);
  hostile.addFilterPredicate(
      MPMediaPropertyPredicate::predicateWithValue(QStringLiteral("A' OR '1'='1"), MPMediaItemPropertyAlbumTitle));
  EXPECT_TRUE(hostile.items().empty());
}

TEST_F(MediaLibraryTest, ItemsKeepTheirPropertiesAssetURLAndArtwork) {
  const QByteArray png = lumora::test::solidPNG(40, 20, Qt::red, QImage::Format_RGB32);
  const quint64 pid = import(QStringLiteral("Lecture 1"), QStringLiteral("Physics"), MPMediaTypeAudioITunesU,
                             {{MPMediaItemPropertyPodcastURL, QStringLiteral("http://feeds.other.test/p.xml")},
                              {MPMediaItemPropertyPodcastGUID, QStringLiteral("guid-1")},
                              {MPMediaItemPropertyPlaybackDuration, 61.5},
                              {MPMediaItemPropertyStoreID, QVariant::fromValue(quint64(1ull << 40))},
                              {MPMediaItemPropertyIsCloudItem, false},
                              {MPMediaItemPropertyStoreURL, QStringLiteral("https://store.test/item/1")},
                              {MPMediaItemPropertyArtwork, png}});
  const auto item = m_library->itemWithPersistentID(pid);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->valueForProperty(MPMediaItemPropertyPodcastGUID).toString(), QStringLiteral("guid-1"));
  EXPECT_DOUBLE_EQ(item->valueForProperty(MPMediaItemPropertyPlaybackDuration).toDouble(), 61.5);
  EXPECT_EQ(item->valueForProperty(MPMediaItemPropertyStoreID).toULongLong(), 1ull << 40);
  EXPECT_EQ(item->_bestStoreURL(), QStringLiteral("https://store.test/item/1"));
  EXPECT_FALSE(item->valueForProperty(MPMediaItemPropertyArtist).isValid());
  const QString assetURL = item->valueForProperty(MPMediaItemPropertyAssetURL).toString();
  EXPECT_EQ(assetURL, QStringLiteral("ipod-library://item/item.m4a?id=%1").arg(pid));
  const QString path = m_library->filePathForAssetURL(NSURL::URLWithString(assetURL));
  EXPECT_EQ(path, item->valueForProperty(MPMediaItemPropertyFilePath).toString());
  EXPECT_TRUE(platform::pathResolvesUnder(path, platform::dataDirectory() + QStringLiteral("/Media/Library")));
  QFile copy(path);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), QByteArray("media"));
  EXPECT_TRUE(m_library->filePathForAssetURL(NSURL::URLWithString(QStringLiteral("file:///etc/passwd"))).isEmpty());

  ASSERT_TRUE(item->artwork());
  EXPECT_EQ(item->artwork()->bounds().size.width, 40);
  EXPECT_EQ(item->artwork()->imageWithSize({20, 20}).size(), QSize(20, 10));

  MPMediaQuery cloud(m_library);
  cloud.addFilterPredicate(MPMediaPropertyPredicate::predicateWithValue(false, MPMediaItemPropertyIsCloudItem));
  cloud.addFilterPredicate(
      MPMediaPropertyPredicate::predicateWithValue(QVariant::fromValue(pid), MPMediaItemPropertyPersistentID));
  EXPECT_EQ(cloud.items().size(), 1u);

  EXPECT_EQ(m_library->importItem(platform::dataDirectory() + QStringLiteral("/missing.m4a"), {}), 0u);
}

TEST_F(MediaLibraryTest, PlayedStateWritesSurviveARestart) {
  const quint64 pid = import(QStringLiteral("Lecture"), QStringLiteral("Physics"), MPMediaTypeVideoITunesU);
  auto item = m_library->itemWithPersistentID(pid);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->setValueForProperty(true, MPMediaItemPropertyHasBeenPlayed));
  EXPECT_TRUE(item->setValueForProperty(3, MPMediaItemPropertyPlayCount));
  EXPECT_TRUE(item->setValueForProperty(1, MPMediaItemPropertyPlayCountSinceSync));
  EXPECT_TRUE(item->setValueForProperty(kVirtualStart, MPMediaItemPropertyLastPlayedDate));
  EXPECT_TRUE(item->setValueForProperty(12.25, MPMediaItemPropertyBookmarkTime));
  EXPECT_FALSE(item->setValueForProperty(QStringLiteral("other"), MPMediaItemPropertyTitle));
  EXPECT_FALSE(m_library->setValueForProperty(pid + 1, true, MPMediaItemPropertyHasBeenPlayed));

  m_library.reset();
  ServiceRegistry::reset();
  m_library = MPMediaLibrary::defaultMediaLibrary();
  item = m_library->itemWithPersistentID(pid);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->valueForProperty(MPMediaItemPropertyHasBeenPlayed).toBool());
  EXPECT_EQ(item->valueForProperty(MPMediaItemPropertyPlayCount).toInt(), 3);
  EXPECT_EQ(item->valueForProperty(MPMediaItemPropertyPlayCountSinceSync).toInt(), 1);
  EXPECT_DOUBLE_EQ(item->valueForProperty(MPMediaItemPropertyLastPlayedDate).toDouble(), kVirtualStart);
  EXPECT_DOUBLE_EQ(item->valueForProperty(MPMediaItemPropertyBookmarkTime).toDouble(), 12.25);
  EXPECT_EQ(item->valueForProperty(MPMediaItemPropertyTitle).toString(), QStringLiteral("Lecture"));
}

TEST_F(MediaLibraryTest, OneNotificationPerCoalescedCommitWhileGenerating) {
  int posts = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      MPMediaLibraryDidChangeNotification, {}, nullptr, [&](const NSNotification &) { ++posts; });
  import(QStringLiteral("quiet"), QStringLiteral("A"), MPMediaTypePodcast);
  advance(1);
  EXPECT_EQ(posts, 0);

  m_library->beginGeneratingLibraryChangeNotifications();
  const quint64 first = import(QStringLiteral("one"), QStringLiteral("A"), MPMediaTypePodcast);
  EXPECT_TRUE(m_library->setValueForProperty(first, true, MPMediaItemPropertyHasBeenPlayed));
  advance(0.4);
  EXPECT_EQ(posts, 0);
  advance(0.1);
  EXPECT_EQ(posts, 1);
  EXPECT_TRUE(m_library->removeItems({m_library->itemWithPersistentID(first)}));
  advance(0.5);
  EXPECT_EQ(posts, 2);
  advance(5);
  EXPECT_EQ(posts, 2);

  // Counted: the library keeps generating until every begin has its end.
  m_library->beginGeneratingLibraryChangeNotifications();
  m_library->endGeneratingLibraryChangeNotifications();
  import(QStringLiteral("two"), QStringLiteral("A"), MPMediaTypePodcast);
  advance(0.5);
  EXPECT_EQ(posts, 3);
  m_library->endGeneratingLibraryChangeNotifications();
  import(QStringLiteral("three"), QStringLiteral("A"), MPMediaTypePodcast);
  advance(0.5);
  EXPECT_EQ(posts, 3);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(MediaLibraryTest, RemovalDeletesRowAndFileOnlyInsideTheLibrary) {
  const quint64 kept = import(QStringLiteral("kept"), QStringLiteral("A"), MPMediaTypePodcast);
  const quint64 gone = import(QStringLiteral("gone"), QStringLiteral("A"), MPMediaTypePodcast);
  const quint64 tampered = import(QStringLiteral("tampered"), QStringLiteral("A"), MPMediaTypePodcast);
  const QString gonePath =
      m_library->itemWithPersistentID(gone)->valueForProperty(MPMediaItemPropertyFilePath).toString();
  const QString victim = sourceFile(QStringLiteral("victim.txt"), "keep me");

  // An index whose entry was altered to point out of the library.
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(
                QFile::encodeName(platform::dataDirectory() + "/Media/Library/MediaLibrary.sqlitedb").constData(), &db),
            SQLITE_OK);
  sqlite3_stmt *update = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE items SET file = '../../victim.txt' WHERE persistent_id = ?", -1, &update,
                               nullptr),
            SQLITE_OK);
  sqlite3_bind_int64(update, 1, sqlite3_int64(tampered));
  EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
  sqlite3_finalize(update);
  sqlite3_close(db);

  EXPECT_TRUE(
      m_library->removeItems({m_library->itemWithPersistentID(gone), m_library->itemWithPersistentID(tampered)}));
  EXPECT_FALSE(QFile::exists(gonePath));
  EXPECT_TRUE(QFile::exists(victim));
  EXPECT_FALSE(m_library->itemWithPersistentID(gone));
  EXPECT_FALSE(m_library->itemWithPersistentID(tampered));
  EXPECT_TRUE(m_library->itemWithPersistentID(kept));

  // A file that cannot be deleted (here a folder in its place) keeps its row and says so.
  const QString keptPath =
      m_library->itemWithPersistentID(kept)->valueForProperty(MPMediaItemPropertyFilePath).toString();
  ASSERT_TRUE(QFile::remove(keptPath));
  ASSERT_TRUE(QDir().mkpath(keptPath + QStringLiteral("/inside")));
  EXPECT_FALSE(m_library->removeItems({m_library->itemWithPersistentID(kept)}));
  EXPECT_TRUE(m_library->itemWithPersistentID(kept));
}

// A batch is one commit: every item or, when any of them fails, none and no file left behind
// (also of an item that failed on its artwork after its file was copied).
TEST_F(MediaLibraryTest, ABatchImportsAllOfItsItemsOrNone) {
  const quint64 before = import(QStringLiteral("before"), QStringLiteral("A"), MPMediaTypePodcast);
  const QString files = platform::dataDirectory() + QStringLiteral("/Media/Library/Files");
  auto fileCount = [&] { return QDir(files).entryList(QDir::Files).size(); };
  auto item = [&](const QString &title, QVariantMap more = {}) {
    more.insert(MPMediaItemPropertyTitle, title);
    more.insert(MPMediaItemPropertyAlbumTitle, QStringLiteral("B"));
    return std::pair{sourceFile(title + QStringLiteral(".m4a")), more};
  };

  struct Case {
    const char *name;
    std::vector<std::pair<QString, QVariantMap>> batch;
  } failing[] = {
      {"a missing file", {item("one"), {platform::dataDirectory() + QStringLiteral("/missing.m4a"), {}}}},
      {"artwork that is no image", {item("one"), item("two", {{MPMediaItemPropertyArtwork, QByteArray("no image")}})}},
      {"a persistent ID already taken",
       {item("one"), item("two", {{MPMediaItemPropertyPersistentID, QVariant::fromValue(before)}})}},
  };
  for (const Case &c : failing) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(m_library->importItems(c.batch).empty());
    EXPECT_EQ(titles(MPMediaQuery(m_library).items()), QStringList{"before"});
    EXPECT_EQ(fileCount(), 1);
  }

  const auto pids = m_library->importItems({item("one"), item("two"), item("three")});
  ASSERT_EQ(pids.size(), 3u);
  EXPECT_EQ(titles(MPMediaQuery(m_library).items()), (QStringList{"before", "one", "two", "three"}));
  EXPECT_EQ(fileCount(), 4);
  // Items of one new album share it.
  const QVariant album =
      m_library->itemWithPersistentID(pids[0])->valueForProperty(MPMediaItemPropertyAlbumPersistentID);
  EXPECT_NE(album.toULongLong(), 0u);
  EXPECT_EQ(m_library->itemWithPersistentID(pids[2])->valueForProperty(MPMediaItemPropertyAlbumPersistentID), album);
}

} // namespace

// A flag an item was imported without reads as off in a filter, as it does on the device: the
// media-library sync looks downloaded items up among those that are not in the cloud.
TEST_F(MediaLibraryTest, AFlagNeverSetFiltersAsOff) {
  import(QStringLiteral("local"), QStringLiteral("A"), MPMediaTypeAudioITunesU);
  import(QStringLiteral("cloud"), QStringLiteral("A"), MPMediaTypeAudioITunesU,
         {{ MPMediaItemPropertyIsCloudItem,
            true }});
  import(QStringLiteral("on device"), QStringLiteral("A"), MPMediaTypeAudioITunesU,
         {{ MPMediaItemPropertyIsCloudItem,
            false }});
  for (const bool cloud : {false, true}) {
    MPMediaQuery query(m_library);
    query.addFilterPredicate(MPMediaPropertyPredicate::predicateWithValue(cloud, MPMediaItemPropertyIsCloudItem));
    EXPECT_EQ(titles(query.items()), cloud ? QStringList{"cloud"} : (QStringList{"local", "on device"}));
  }
}

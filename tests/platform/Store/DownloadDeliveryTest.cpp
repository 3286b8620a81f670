// Where finished jobs go besides documents: the media library, the books library's purchases and
// the apps registry.

#include "DownloadManagerTestSupport.h"
#include "TestImages.h"

#include "Foundation/NSPropertyListSerialization.h"
#include "Services/Applications/ApplicationRegistry.h"
#include "Services/Books/BooksLibrary.h"
#include "Services/MediaLibrary/MPMediaItem.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"

#include <QBuffer>
#include <QImage>

using namespace lumora::test;

namespace {

QByteArray pngBytes() { return solidPNG(4, 4, Qt::red, QImage::Format_RGB32); }

} // namespace

// Media kinds become items of the device media library with the job's metadata and artwork, as
// an episode of its album; the course provider's own podcasts get their own media types.
TEST_F(DownloadManagerTest, MediaJobsBecomeMediaLibraryItemsOfTheirAlbum) {
  media->setFile(QStringLiteral("episode.mp4"), MediaFixtureFile{"video bytes"});
  MediaFixtureFile cover{pngBytes()};
  cover.contentType = "image/png";
  media->setFile(QStringLiteral("cover.png"), cover);
  struct Case {
    const char *name;
    QString kind;
    bool ours;
    MPMediaType type;
  } cases[] = {
      {"our video podcast episode", KSDownloadKindVideoPodcast, true, MPMediaTypeVideoITunesU},
      {"our audio podcast episode", KSDownloadKindPodcast, true, MPMediaTypeAudioITunesU},
      {"another video podcast", KSDownloadKindVideoPodcast, false, MPMediaTypeVideoPodcast},
      {"another audio podcast", KSDownloadKindPodcast, false, MPMediaTypePodcast},
  };
  auto manager = makeManager();
  auto library = MPMediaLibrary::defaultMediaLibrary();
  qint64 n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    auto job = jobWithAssets({mediaFixtureURL(QStringLiteral("episode.mp4"))}, {}, c.kind);
    job->addAssetForType(assetFor(mediaFixtureURL(QStringLiteral("cover.png"))), KSDownloadAssetTypeArtwork);
    if (c.ours) job->setValueForProperty(KSDownloadPodcastTypeLumora, KSDownloadPropertyPodcastType);
    job->setValueForProperty(QStringLiteral("Cell Biology %1").arg(n), KSDownloadPropertyCollectionName);
    job->setValueForProperty(QStringLiteral("https://feeds.other.test/bio"), KSDownloadPropertyPodcastFeedURL);
    job->setValueForProperty(QStringLiteral("guid-%1").arg(n), KSDownloadPropertyPodcastEpisodeGUID);
    job->setValueForProperty(QStringLiteral("Dr. Ada"), KSDownloadPropertyArtistName);
    job->setValueForProperty(QStringLiteral("Example University"), KSDownloadPropertyComposerName);
    job->setValueForProperty(qint64(9000 + n), KSDownloadPropertyStoreItemIdentifier);
    add(*manager, {job});
    ASSERT_TRUE(waitForPhase(job, KSDownloadPhaseFinished));

    const quint64 id = job->valueForProperty(KSDownloadPropertyLibraryItemIdentifier).toULongLong();
    auto item = library->itemWithPersistentID(id);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->mediaType(), c.type);
    EXPECT_EQ(item->valueForProperty(MPMediaItemPropertyTitle).toString(), QStringLiteral("A title"));
    EXPECT_EQ(item->valueForProperty(MPMediaItemPropertyAlbumTitle).toString(),
              QStringLiteral("Cell Biology %1").arg(n));
    EXPECT_EQ(item->valueForProperty(MPMediaItemPropertyArtist).toString(), QStringLiteral("Dr. Ada"));
    EXPECT_EQ(item->valueForProperty(MPMediaItemPropertyComposer).toString(), QStringLiteral("Example University"));
    EXPECT_EQ(item->valueForProperty(MPMediaItemPropertyPodcastURL).toString(),
              QStringLiteral("https://feeds.other.test/bio"));
    EXPECT_EQ(item->valueForProperty(MPMediaItemPropertyPodcastGUID).toString(), QStringLiteral("guid-%1").arg(n));
    EXPECT_EQ(item->valueForProperty(MPMediaItemPropertyStoreID).toLongLong(), 9000 + n);
    EXPECT_TRUE(item->artwork());
    EXPECT_EQ(readFile(library->filePathForAssetURL(
                  NSURL::URLWithString(item->valueForProperty(MPMediaItemPropertyAssetURL).toString()))),
              QByteArray("video bytes"));
    EXPECT_FALSE(QFileInfo::exists(partialPath(job->persistentIdentifier())));
  }
}

// A book without a destination is filed in Media/Books/Purchases/ with an entry in
// Purchases.plist, and its destination becomes that file; one with a destination goes there.
TEST_F(DownloadManagerTest, AnEBookLandsInPurchasesWithItsEntry) {
  media->setFile(QStringLiteral("biology.epub"), MediaFixtureFile{"epub bytes"});
  auto manager = makeManager();
  auto job = jobWithAssets({mediaFixtureURL(QStringLiteral("biology.epub"))}, {}, KSDownloadKindEBook);
  job->setValueForProperty(QStringLiteral("Dr. Ada"), KSDownloadPropertyArtistName);
  job->setValueForProperty(qint64(0xBEEF), KSDownloadPropertyStoreItemIdentifier);
  add(*manager, {job});
  ASSERT_TRUE(waitForPhase(job, KSDownloadPhaseFinished));

  const QString file = QDir(platform::booksPurchasesDirectory()).filePath(QStringLiteral("biology.epub"));
  EXPECT_EQ(readFile(file), QByteArray("epub bytes"));
  EXPECT_EQ(destinationOf(job), NSURL::fileURLWithPath(file).absoluteString());
  const QVariantMap list =
      NSPropertyListSerialization::propertyListWithContentsOfFile(platform::booksPurchasesListPath()).toMap();
  const QVariantList books = list.value(QStringLiteral("Books")).toList();
  ASSERT_EQ(books.size(), 1);
  const QVariantMap entry = books[0].toMap();
  EXPECT_EQ(entry.value(QStringLiteral("Path")).toString(), QStringLiteral("biology.epub"));
  EXPECT_EQ(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("A title"));
  EXPECT_EQ(entry.value(QStringLiteral("Artist")).toString(), QStringLiteral("Dr. Ada"));
  EXPECT_EQ(entry.value(QStringLiteral("MIME Type")).toString(), QStringLiteral("application/epub+zip"));
  EXPECT_EQ(entry.value(QStringLiteral("Item ID")).toString(), QStringLiteral("BEEF"));

  const QString destination =
      NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).value(0) +
      QStringLiteral("/C1/Book.epub");
  auto placed = jobWithAssets({mediaFixtureURL(QStringLiteral("biology.epub"))}, destination, KSDownloadKindEBook);
  add(*manager, {placed});
  ASSERT_TRUE(waitForPhase(placed, KSDownloadPhaseFinished));
  EXPECT_EQ(readFile(destination), QByteArray("epub bytes"));
  EXPECT_EQ(NSPropertyListSerialization::propertyListWithContentsOfFile(platform::booksPurchasesListPath())
                .toMap()
                .value(QStringLiteral("Books"))
                .toList()
                .size(),
            1);
}

// An application is recorded as installed at the catalogue's version, also for the next registry;
// without a bundle identifier the job fails.
TEST_F(DownloadManagerTest, AnApplicationIsRecordedAsInstalled) {
  media->setFile(QStringLiteral("app.ipa"), MediaFixtureFile{"package"});
  auto manager = makeManager();
  auto app = jobWithAssets({mediaFixtureURL(QStringLiteral("app.ipa"))}, {}, KSDownloadKindSoftwareApplication);
  app->setValueForProperty(QStringLiteral("com.example.flashcards"), KSDownloadPropertyBundleIdentifier);
  app->setValueForProperty(QStringLiteral("2.1"), KSDownloadPropertyBundleVersion);
  auto anonymous = jobWithAssets({mediaFixtureURL(QStringLiteral("app.ipa"))}, {}, KSDownloadKindSoftwareApplication);
  add(*manager, {app, anonymous});
  ASSERT_TRUE(waitForPhase(app, KSDownloadPhaseFinished));
  ASSERT_TRUE(waitForPhase(anonymous, KSDownloadPhaseFailed));
  EXPECT_EQ(platform::PlistApplicationRegistry().versionOfApplication(QStringLiteral("com.example.flashcards")),
            QStringLiteral("2.1"));
  EXPECT_TRUE(QDir(partialDirectory()).entryList(QDir::Files).isEmpty());
}

#include "CourseStoreFixture.h"
#include "FakeApplicationRegistry.h"
#include "FakeMediaLibrary.h"
#include "FakeRestrictions.h"
#include "ServiceRegistryScope.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Device/QVDevice.h"
#include "Foundation/NSPathUtilities.h"
#include "Library/EDDatabase.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialApp.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDMaterialImage.h"
#include "Model/EDMaterialLink.h"
#include "Network/EDStoreBagController.h"
#include "Shell/EDRestrictions.h"
#include "Sync/EDDeviceMediaLibrary.h"
#include "Sync/EDMaterialManager.h"
#include "Text/NSString+QVAdditions.h"
#include "UIKit/UIScreen.h"

#include <QFile>
#include <QRegularExpression>

using namespace lumora::test;

namespace {

class MaterialManagerDouble : public EDMaterialManager {
public:
  EDMaterialPurchasePropertiesPtr purchasePropertiesForMaterialObjectID(const NSManagedObjectIDPtr &) const override {
    if (!offer) return nullptr;
    auto properties = std::make_shared<EDMaterialPurchaseProperties>();
    properties->addOffer(offer);
    return properties;
  }
  void refreshThumbnailForMaterialObjectID(const NSManagedObjectIDPtr &id) override { refreshes.push_back(id); }
  EDStoreItemOfferMetadataPtr offer;
  std::vector<NSManagedObjectIDPtr> refreshes;
};

class EDMaterialTest : public CourseStoreTest {
protected:
  void SetUp() override {
    CourseStoreTest::SetUp();
    EDMaterialManager::setSharedInstance(manager);
    QV::testing::resetDeviceAnswers();
  }
  void TearDown() override {
    EDMaterialManager::setSharedInstance(nullptr);
    QV::testing::resetDeviceAnswers();
    CourseStoreTest::TearDown();
  }
  void onDevice(const char *name) {
    useDevice(QString::fromLatin1(name));
    QV::testing::resetDeviceAnswers();
  }

  ScopedFake<FakeRestrictions> restrictions;
  std::shared_ptr<MaterialManagerDouble> manager = std::make_shared<MaterialManagerDouble>();
};

TEST_F(EDMaterialTest, TypeNamesAndIcons) {
  struct Case {
    const char *device, *type, *name, *singular, *get, *icon, *medium;
  } cases[] = {
      {"phone", "book", "Books", "Book", "Get Book", "media_mini_book", "iconMedBooks"},
      {"phone", "app", "Apps", "App", "Get App", "media_mini_app", "iconMedApps"},
      {"tablet", "app", "Apps", "App", "Get App", "media_mini_app", "iconMedApps"},
      {"tablet", "link", "Web Links", "Web Link", "Get Link", "media_mini_link", "iconMedLinks"},
      {"phone", "all", "All", "All", "Get All", nullptr, "iconMaterials"},
      {"phone", "podcast", nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  auto text = [](const char *s) { return s ? QString::fromLatin1(s) : QString(); };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.type);
    onDevice(c.device);
    const QString type = QString::fromLatin1(c.type);
    EXPECT_EQ(EDMaterial::nameForType(type), text(c.name));
    EXPECT_EQ(EDMaterial::singularNameForType(type), text(c.singular));
    EXPECT_EQ(EDMaterial::getNameForType(type), text(c.get));
    EXPECT_EQ(EDMaterial::iconNameForMaterialType(type), text(c.icon));
    EXPECT_EQ(EDMaterial::mediumIconNameForMaterialType(type), text(c.medium));
  }
  for (const char *kind : {"movie", "tv", "vid_epsd"})
    EXPECT_EQ(EDMaterial::singularNameForType(QString::fromLatin1(kind)), QStringLiteral("Video"));
  EXPECT_EQ(EDMaterial::singularNameForType(QStringLiteral("software")), QStringLiteral("App"));
  EXPECT_EQ(EDMaterial::singularNameForType(QStringLiteral("doc")), QStringLiteral("Document"));
}

TEST_F(EDMaterialTest, DownloadStates) {
  std::vector<EDMaterialPtr> kinds{insert<EDMaterialAV>(),  insert<EDMaterialBook>(),  insert<EDMaterialDocument>(),
                                   insert<EDMaterialApp>(), insert<EDMaterialImage>(), insert<EDMaterialLink>()};
  for (auto &m : kinds) {
    EXPECT_EQ(m->downloadStateValue(), 0);
    EXPECT_FALSE(m->isDownloaded());
    EXPECT_FALSE(m->isDownloading());
  }
  auto m = insert<EDMaterialAV>();
  const bool downloading[] = {false, true, true, true, false, true};
  for (NSInteger state = 0; state <= 5; ++state) {
    m->setDownloadState(state);
    EXPECT_EQ(m->isDownloading(), downloading[state]) << state;
    EXPECT_EQ(m->isDownloaded(), state == 4) << state;
  }

  struct Case {
    NSInteger state;
    const char *local;
    NSInteger after;
  } cases[] = {{2, "C1/a.mp3", 4}, {2, "", 4}, {2, nullptr, 2}, {4, nullptr, 0}, {0, "/abs/a.mp3", 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + (c.local ? c.local : "nil"));
    auto material = insert<EDMaterialAV>();
    material->setAssetLocalURL(QStringLiteral("x"));
    material->setDownloadState(c.state);
    material->setAssetLocalURL(c.local ? QString::fromLatin1(c.local) : QString());
    EXPECT_EQ(material->downloadState(), c.after);
  }

  auto delivered = insert<EDMaterialAV>();
  delivered->setAssetLocalURL(QStringLiteral("C1/a.mp3"));
  delivered->setCorvanePersistentID(99);
  delivered->setDownloadState(3);
  delivered->setIsDownloaded(false);
  EXPECT_EQ(delivered->downloadState(), 0);
  EXPECT_TRUE(delivered->assetLocalURL().isNull());
  EXPECT_FALSE(delivered->valueForKey(QStringLiteral("corvanePersistentID")).isValid());
  delivered->setIsDownloaded(true);
  EXPECT_TRUE(delivered->isDownloaded());
}

TEST_F(EDMaterialTest, TheStoreIDIsTheAssetID) {
  auto book = insert<EDMaterialBook>();
  book->setAssetID(QStringLiteral("FILE-1"));
  book->setCloudSyncDirty(false);
  book->setTarvidID(0);
  EXPECT_EQ(book->assetID(), QStringLiteral("FILE-1"));
  book->setTarvidID(555);
  EXPECT_EQ(book->assetID(), QStringLiteral("555"));
  EXPECT_TRUE(book->cloudSyncDirty());
  book->setAssetID(QStringLiteral("OTHER"));
  EXPECT_EQ(book->assetID(), QStringLiteral("555"));
  book->setPrimitiveValue(QStringLiteral("stale"), QStringLiteral("assetID"));
  book->matchAssetIDToTarvidIDAsNeeded();
  EXPECT_EQ(book->assetID(), QStringLiteral("555"));
}

TEST_F(EDMaterialTest, LocalAndPreferredURLsStayInsideDocuments) {
  const QString documents = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).last();
  const QString inside = NSURL::fileURLWithPath(documents + QStringLiteral("/C1/a.pdf")).absoluteString();
  const QString documentsURL = NSURL::fileURLWithPath(documents).absoluteString();
  struct Case {
    QString local;
    QString expected;
  } cases[] = {
      {QStringLiteral("C1/a.pdf"), inside},
      {documents + QStringLiteral("/C1/a.pdf"), inside},
      {documents + QStringLiteral("/C1/x/../a.pdf"), inside},
      {inside, inside},
      {documentsURL + QStringLiteral("/C1/x/%2E%2E/a.pdf"), inside},
      {QStringLiteral("../Library/a.pdf"), QString()},
      {QStringLiteral("C1/../../a.pdf"), QString()},
      {QStringLiteral("/var/media/a.pdf"), QString()},
      {documents + QStringLiteral("/../Library/a.pdf"), QString()},
      {documents + QStringLiteral("2/a.pdf"), QString()},
      {documents, QString()},
      {QStringLiteral("file:///etc/passwd"), QString()},
      {documentsURL + QStringLiteral("/../Library/a.pdf"), QString()},
      {documentsURL + QStringLiteral("/C1/%2E%2E/%2E%2E/a.pdf"), QString()},
      {QStringLiteral("https://cdn.example.com/a.pdf"), QString()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.local.toStdString());
    auto m = insert<EDMaterialDocument>();
    m->setAssetLocalURL(c.local);
    const NSURL url = m->URLForLocalAsset();
    EXPECT_EQ(url ? url.absoluteString() : QString(), c.expected);
  }
  auto streamed = insert<EDMaterialAV>();
  streamed->setStreamURL(QStringLiteral("https://cdn.example.com/s.m3u8"));
  EXPECT_EQ(streamed->preferredURL().absoluteString(), QStringLiteral("https://cdn.example.com/s.m3u8"));
  streamed->setAssetLocalURL(QStringLiteral("C1/s.mp4"));
  EXPECT_EQ(streamed->preferredURL().absoluteString(),
            NSURL::fileURLWithPath(documents + QStringLiteral("/C1/s.mp4")).absoluteString());
  streamed->setAssetLocalURL(QStringLiteral("/etc/hosts"));
  EXPECT_EQ(streamed->preferredURL().absoluteString(), QStringLiteral("https://cdn.example.com/s.m3u8"))
      << "a refused local file falls back to the stream";
  EXPECT_FALSE(insert<EDMaterialAV>()->preferredURL());
}

TEST_F(EDMaterialTest, CapabilitiesFollowTheRestrictionsAndTheOffers) {
  auto update = std::make_shared<EDStoreItemOfferMetadata>();
  update->setIsUpdate(true);
  update->setValidUpdate(true);
  update->setBuyParameters(QStringLiteral("update=1"));
  manager->offer = update;
  auto audio = insert<EDMaterialAV>();
  audio->setMaterialType(QStringLiteral("audio"));
  audio->setIsExplicit(true);
  audio->setDownloadURL(QStringLiteral("https://cdn.example.com/a.mp3"));
  audio->setStreamURL(QStringLiteral("https://cdn.example.com/a.m3u8"));
  EXPECT_TRUE(audio->canUtilize());
  EXPECT_TRUE(audio->isDownloadable());
  EXPECT_TRUE(audio->isPurchaseable());
  EXPECT_TRUE(audio->canUpdate());
  EXPECT_TRUE(audio->isStreamable());
  EXPECT_TRUE(audio->isViewable());

  restrictions->setValue(platform::kRestrictionExplicitContent, platform::kRestrictionRestricted);
  EXPECT_FALSE(audio->canUtilize());
  EXPECT_FALSE(audio->isDownloadable());
  EXPECT_FALSE(audio->isPurchaseable());
  EXPECT_FALSE(audio->canInitiateDownload());
  EXPECT_FALSE(audio->isStreamable());
  EXPECT_FALSE(audio->canUpdate());

  auto app = insert<EDMaterialApp>();
  app->setIsExplicit(true);
  EXPECT_TRUE(app->canUtilize());
  restrictions->setValue(platform::kRestrictionAppInstallation, platform::kRestrictionRestricted);
  EXPECT_FALSE(app->canUtilize());
  app->setDownloadState(4);
  EXPECT_FALSE(app->canDelete());
  auto image = insert<EDMaterialImage>();
  image->setDownloadState(4);
  EXPECT_TRUE(image->canDelete());

  auto book = insert<EDMaterialBook>();
  book->setIsZelvarPub(true);
  book->setStoreURL(QStringLiteral("https://store.example.com/b"));
  EXPECT_EQ(book->mimeType(), QStringLiteral("application/x-paginet+zip"));
  onDevice("phone");
  EXPECT_FALSE(book->canUtilize());
  onDevice("tablet");
  EXPECT_TRUE(book->canUtilize());
  EXPECT_TRUE(book->canShowInStore());
  restrictions->setValue(platform::kRestrictionBookstore, platform::kRestrictionRestricted);
  EXPECT_FALSE(book->canShowInStore());
  EXPECT_FALSE(book->isPurchaseable());
  book->setIsZelvarPub(false);
  EXPECT_EQ(book->mimeType(), QStringLiteral("application/epub+zip"));
  book->setMimeType(QStringLiteral("application/x-custom"));
  EXPECT_EQ(book->mimeType(), QStringLiteral("application/x-custom"));
}

TEST_F(EDMaterialTest, CloudRecords) {
  auto bookByFile = insert<EDMaterialBook>();
  bookByFile->setMaterialType(QStringLiteral("book"));
  bookByFile->setAssetID(QStringLiteral("ABC"));
  bookByFile->setViewed(2);
  auto record = bookByFile->cloudSyncDictionaryRepresentation();
  EXPECT_EQ(record.value(QStringLiteral("assetID")).toString(), QStringLiteral("ABC"));
  EXPECT_EQ(record.value(QStringLiteral("viewed")).toLongLong(), 2);
  EXPECT_DOUBLE_EQ(record.value(QStringLiteral("cloudSyncModificationDate")).toDouble(),
                   NSDate::date().timeIntervalSinceReferenceDate());

  auto storeBook = insert<EDMaterialBook>();
  storeBook->setMaterialType(QStringLiteral("book"));
  storeBook->setTarvidID(42);
  EXPECT_FALSE(storeBook->cloudSyncDictionaryRepresentation().contains(QStringLiteral("assetID")));
  auto document = insert<EDMaterialDocument>();
  document->setMaterialType(QStringLiteral("document"));
  document->setAssetID(QStringLiteral("DOC"));
  EXPECT_FALSE(document->cloudSyncDictionaryRepresentation().contains(QStringLiteral("assetID")));
  // A new material has been viewed 0 times, not nil.
  EXPECT_EQ(insert<EDMaterialDocument>()->cloudSyncDictionaryRepresentation().value(QStringLiteral("viewed")),
            QVariant(0));

  auto fresh = insert<EDMaterialBook>();
  fresh->cloudSyncDeserializeFromDictionary({{QStringLiteral("viewed"), 1},
                                             {QStringLiteral("assetID"), QStringLiteral("abc-def")},
                                             {QStringLiteral("cloudSyncModificationDate"), 1234.5}});
  EXPECT_EQ(fresh->viewed(), 1);
  EXPECT_EQ(fresh->assetID(), QStringLiteral("ABC-DEF"));
  ASSERT_TRUE(fresh->cloudSyncModificationDate());
  EXPECT_DOUBLE_EQ(fresh->cloudSyncModificationDate()->timeIntervalSinceReferenceDate(), 1234.5);
  fresh->cloudSyncDeserializeFromDictionary({{QStringLiteral("assetID"), QStringLiteral("zzz")}});
  EXPECT_EQ(fresh->assetID(), QStringLiteral("ABC-DEF"));
  EXPECT_FALSE(fresh->valueForKey(QStringLiteral("viewed")).isValid());
}

TEST_F(EDMaterialTest, MetadataLinesAndLinks) {
  auto document = insert<EDMaterialDocument>();
  EXPECT_TRUE(document->noteworthyMetadataInfo().isNull());
  document->setFileSize(2048);
  EXPECT_EQ(document->noteworthyMetadataInfo(), QV::stringWithBytesize(2048));
  document->setNumPages(3);
  EXPECT_FALSE(document->noteworthyMetadataInfo().isEmpty());
  EXPECT_NE(document->noteworthyMetadataInfo(), QV::stringWithBytesize(2048));
  EXPECT_EQ(document->pageCountString(), QStringLiteral("3"));
  document->setUti(QStringLiteral("com.adobe.pdf"));
  EXPECT_EQ(document->mimeType(), QStringLiteral("application/pdf"));
  onDevice("phone");
  EXPECT_EQ(document->defaultThumbnailName(), QStringLiteral("mat-thumb_iphone_pdf"));
  document->setUti(QStringLiteral("public.rtf"));
  EXPECT_EQ(document->defaultThumbnailName(), QStringLiteral("mat-thumb_iphone_rtf"));
  document->setUti(QStringLiteral("public.data"));
  EXPECT_TRUE(document->defaultThumbnailName().isNull());

  auto link = insert<EDMaterialLink>();
  link->setLinkURL(QStringLiteral("https://example.com/notes page#part2"));
  EXPECT_EQ(link->URLForLink().absoluteString(), QStringLiteral("https://example.com/notes%20page#part2"));
  EXPECT_EQ(link->noteworthyMetadataInfo(), QStringLiteral("https://example.com/notes page#part2"));
  link->setLinkURL(QString());
  EXPECT_FALSE(link->URLForLink());
}

TEST_F(EDMaterialTest, EpisodesOfCollectionsTakeTheirIdentityFromFeedTitleAndType) {
  auto collection = insert<EDLegacyCourse>();
  collection->setFeedURL(QStringLiteral("https://feeds.example.com/science.xml"));
  auto episode = insert<EDMaterialAV>();
  episode->setCourse(collection);
  episode->setIsInLegacyCourse(true);
  episode->setMaterialType(QStringLiteral("audio"));
  EXPECT_TRUE(episode->materialID().isNull());
  episode->setTitle(QStringLiteral("Episode 1"));
  const QString first = episode->materialID();
  EXPECT_EQ(first, episode->getLegacyMaterialID());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+-\\d+-\\d+$")).match(first).hasMatch()) << first.toStdString();
  // Stored identities: the hashes of "science.xml", "Episode 1" and "audio", in decimal.
  EXPECT_EQ(first, QStringLiteral("39495446-619052821-2427212699"));
  episode->setTitle(QStringLiteral("Episode 1 (remastered)"));
  EXPECT_NE(episode->materialID(), first);
  episode->setTitle(QStringLiteral("Episode 1"));
  EXPECT_EQ(episode->materialID(), first);

  auto enhanced = insert<EDEnhancedCourse>();
  auto material = insert<EDMaterialAV>();
  material->setCourse(enhanced);
  material->setMaterialID(QStringLiteral("M1"));
  material->setTitle(QStringLiteral("Lecture"));
  EXPECT_EQ(material->materialID(), QStringLiteral("M1"));
}

} // namespace

namespace {

// A PNG of that many points at the screen's scale.
QByteArray pngOfPoints(CGFloat width, CGFloat height) {
  const CGFloat scale = UIScreen::mainScreen()->scale();
  QImage pixels(int(width * scale), int(height * scale), QImage::Format_ARGB32);
  pixels.fill(Qt::red);
  return UIImagePNGRepresentation(UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels)));
}

TEST_F(EDMaterialTest, ThumbnailIsReturnedAsStoredAndARefreshAskedWhenItIsNotGoodEnough) {
  struct Case {
    const char *what, *device;
    const char *url, *source;
    CGFloat width, height; // 0: no data; -1: data that is no image
    bool downloadedBook;
    bool refresh;
  };
  const Case cases[] = {
      {"30 x 30 on a phone is too small", "phone", "http://t/1", "http://t/1", 30, 30, false, true},
      {"31 x 20 on a phone will do", "phone", "http://t/1", "http://t/1", 31, 20, false, false},
      {"40 x 40 on a tablet is too small", "tablet", "http://t/1", "http://t/1", 40, 40, false, true},
      {"generated from the file", "phone", "http://t/1", "fileGen", 60, 60, false, false},
      {"fetched from an older URL", "phone", "http://t/2", "http://t/1", 60, 60, false, true},
      {"undecodable", "phone", "http://t/1", "http://t/1", -1, -1, false, true},
      {"no data from the current URL", "phone", "http://t/1", "http://t/1", 0, 0, false, false},
      {"no URL, no data, a downloaded book", "phone", nullptr, nullptr, 0, 0, true, true},
      {"no URL, no data", "phone", nullptr, nullptr, 0, 0, false, false},
      {"no URL with data", "phone", nullptr, nullptr, 10, 10, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    onDevice(c.device);
    auto recorder = std::make_shared<MaterialManagerDouble>();
    EDMaterialManager::setSharedInstance(recorder);
    auto material =
        c.downloadedBook ? EDMaterialPtr(insert<EDMaterialBook>()) : EDMaterialPtr(insert<EDMaterialImage>());
    if (c.downloadedBook) {
      material->setUti(QStringLiteral("public.epub"));
      material->setIsDownloaded(true);
    }
    if (c.url) material->setThumbnailURL(QString::fromLatin1(c.url));
    if (c.source) material->setThumbnailSource(QString::fromLatin1(c.source));
    QByteArray data;
    if (c.width > 0) data = pngOfPoints(c.width, c.height);
    if (c.width < 0) data = QByteArray("not an image");
    if (!data.isNull()) material->setThumbnail(data);

    EXPECT_EQ(material->thumbnail(), data);
    EXPECT_TRUE(recorder->refreshes.empty()) << "the refresh is handed to the main thread, not made in the getter";
    processEvents();
    EXPECT_EQ(recorder->refreshes.size(), c.refresh ? 1u : 0u);
  }
}

TEST_F(EDMaterialTest, ThumbnailsFromImagesFitTheirBox) {
  onDevice("phone");
  auto image = UIImage::imageWithCGImage(std::make_shared<CGImage>(QImage(240, 120, QImage::Format_ARGB32)), 2);
  EXPECT_EQ(insert<EDMaterialDocument>()->thumbnailWithImage(image)->size(), CGSizeMake(60, 30));
  EXPECT_FALSE(insert<EDMaterialDocument>()->thumbnailWithImage(nullptr));
  onDevice("tablet");
  EXPECT_EQ(insert<EDMaterialDocument>()->thumbnailWithImage(image)->size(), CGSizeMake(80, 40));

  // An application's picture: the middle square of a tall one, at most 57 points.
  QImage tall(40, 80, QImage::Format_ARGB32);
  tall.fill(Qt::blue);
  for (int y = 20; y < 60; ++y)
    for (int x = 0; x < 40; ++x)
      tall.setPixelColor(x, y, Qt::green);
  auto icon = insert<EDMaterialApp>()->thumbnailWithImage(UIImage::imageWithCGImage(std::make_shared<CGImage>(tall)));
  ASSERT_TRUE(icon);
  // Fitted to 57 points at the screen's scale 2.
  EXPECT_EQ(icon->size(), CGSizeMake(57, 57));
  const QImage pixels = icon->uprightImage();
  EXPECT_EQ(pixels.pixelColor(2, 2).green(), 255) << "the blue top was cropped away";
  EXPECT_EQ(pixels.pixelColor(pixels.width() - 3, pixels.height() - 3).green(), 255);
  EXPECT_FALSE(insert<EDMaterialApp>()->thumbnailWithImage(nullptr));
}

TEST_F(EDMaterialTest, AudioAndVideoKeepTheirResumePositionInTheRecord) {
  onDevice("phone");
  auto video = insert<EDMaterialAV>();
  video->setMaterialType(QStringLiteral("video"));
  EXPECT_EQ(video->defaultThumbnailName(), QStringLiteral("mat-thumb_iphone_video"));
  EXPECT_TRUE(video->noteworthyMetadataInfo().isNull());
  video->setDuration(95);
  EXPECT_EQ(video->noteworthyMetadataInfo(), QStringLiteral("1:35"));

  video->setCloudSyncDirty(false);
  video->setBookmarkTime(42);
  EXPECT_TRUE(video->cloudSyncDirty());
  EXPECT_EQ(video->cloudSyncDictionaryRepresentation().value(QStringLiteral("bookmarkTime")).toDouble(), 42);

  video->setViewed(2);
  EXPECT_EQ(video->bookmarkTime(), 42);
  video->setViewed(0);
  EXPECT_FALSE(video->valueForKey(QStringLiteral("bookmarkTime")).isValid()) << "unviewed starts from the top";
  EXPECT_FALSE(video->cloudSyncDictionaryRepresentation().contains(QStringLiteral("bookmarkTime")));

  video->cloudSyncDeserializeFromDictionary({{QStringLiteral("bookmarkTime"), 12.5},
                                             {QStringLiteral("viewed"), 1},
                                             {QStringLiteral("cloudSyncModificationDate"), 100.0}});
  EXPECT_EQ(video->bookmarkTime(), 12.5);
  EXPECT_EQ(video->viewed(), 1);
  EXPECT_EQ(video->cloudSyncModificationDate()->timeIntervalSinceReferenceDate(), 100.0);

  // Whole seconds through the duration formats; nothing without a duration.
  const struct {
    QVariant duration;
    const char *text;
  } durations[] = {{QVariant(), nullptr}, {0.0, nullptr},   {-3.0, nullptr},       {0.4, "0:00"},          {59.9, "0:59"},
                     {61.0, "1:01"},     {3599.99, "59:59"}, {3600.0, "1:00:00"}, {3723.5, "1:02:03"}, {36000.0, "10:00:00"}};
  for (const auto &d : durations) {
    video->setValue(d.duration, QStringLiteral("duration"));
    EXPECT_EQ(video->durationString(), d.text ? QString::fromUtf8(d.text) : QString()) << d.duration.toDouble();
    EXPECT_EQ(video->noteworthyMetadataInfo(), video->durationString());
  }

  // An empty asset ID is filled on reading: the store ID, else the material ID.
  auto audio = insert<EDMaterialAV>();
  audio->setMaterialType(QStringLiteral("audio"));
  EXPECT_EQ(audio->defaultThumbnailName(), QStringLiteral("mat-thumb_iphone_audio"));
  EXPECT_TRUE(audio->assetID().isNull());
  audio->setMaterialID(QStringLiteral("m-7"));
  EXPECT_EQ(audio->assetID(), QStringLiteral("m-7"));
  EXPECT_EQ(audio->valueForKey(QStringLiteral("assetID")).toString(), QStringLiteral("m-7")) << "stored";
}

} // namespace

namespace {

class MediaLibraryDouble : public EDDeviceMediaLibrary {
public:
  struct Item {
    QString path;
    bool played = false;
    NSUInteger playCount = 0, playCountSinceSync = 0;
    std::optional<NSDate> lastPlayed{};
  };
  bool hasItem(quint64 id) const override { return items.contains(id); }
  QString filePathForItem(quint64 id) const override { return items.value(id).path; }
  NSUInteger playCountForItem(quint64 id) const override { return items.value(id).playCount; }
  void setHasBeenPlayed(quint64 id, bool played) override { items[id].played = played; }
  void setPlayCounts(quint64 id, NSUInteger count, NSUInteger sinceSync) override {
    items[id].playCount = count;
    items[id].playCountSinceSync = sinceSync;
  }
  void setLastPlayedDate(quint64 id, const NSDate &date) override { items[id].lastPlayed = date; }
  QHash<quint64, Item> items;
};

TEST_F(EDMaterialTest, ViewedStatesReachTheDeviceMediaLibrary) {
  auto library = std::make_shared<MediaLibraryDouble>();
  library->items.insert(7, {QStringLiteral("/media/7.m4a")});
  EDDeviceMediaLibrary::setSharedInstance(library);
  auto material = insert<EDMaterialAV>();
  EXPECT_FALSE(material->URLForLocalAsset());
  material->setCorvanePersistentID(7);
  EXPECT_EQ(material->URLForLocalAsset().path(), QStringLiteral("/media/7.m4a"));

  material->setViewed(1);
  EXPECT_TRUE(library->items[7].played);
  EXPECT_EQ(library->items[7].playCount, 0u) << "partly played leaves the counts";
  material->setViewed(2);
  EXPECT_EQ(library->items[7].playCount, 1u);
  EXPECT_EQ(library->items[7].playCountSinceSync, 1u);
  EXPECT_EQ(library->items[7].lastPlayed, NSDate::date());
  library->items[7].playCount = 4;
  material->setViewed(2);
  EXPECT_EQ(library->items[7].playCount, 4u) << "an item played before keeps its count";
  material->setViewed(0);
  EXPECT_FALSE(library->items[7].played);
  EXPECT_EQ(library->items[7].playCount, 0u);
  EXPECT_EQ(library->items[7].playCountSinceSync, 0u);

  material->setCorvanePersistentID(8); // gone from the library
  material->setViewed(2);
  EXPECT_FALSE(library->items.contains(8));
  EXPECT_FALSE(material->URLForLocalAsset());
  EDDeviceMediaLibrary::setSharedInstance(nullptr);
}

TEST_F(EDMaterialTest, ViewedStatesLandInThePlatformMediaLibrary) {
  ScopedService<MPMediaLibrary, FakeMediaLibrary> library(std::make_shared<FakeMediaLibrary>());
  const QString path = platform::dataDirectory() + QStringLiteral("/item.m4a");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const quint64 pid = library->addItem({{MPMediaItemPropertyFilePath, path}});
  auto material = insert<EDMaterialAV>();
  material->setCorvanePersistentID(pid);
  EXPECT_EQ(material->URLForLocalAsset().path(), path);

  material->setViewed(2);
  const QString id = QString::number(pid);
  EXPECT_EQ(
      library->writeLog(),
      (QStringList{
          "set " + id + " hasBeenPlayed true", "set " + id + " playCount 1", "set " + id + " playCountSinceSync 1",
          "set " + id + " lastPlayedDate " + QVariant(NSDate::date().timeIntervalSinceReferenceDate()).toString()}));
  ASSERT_TRUE(file.remove());
  EXPECT_FALSE(material->URLForLocalAsset()) << "an item whose file is gone has no local asset";
}

TEST_F(EDMaterialTest, ApplicationsLaunchAndAreFoundThroughTheHomeScreen) {
  ScopedFake<FakeApplicationRegistry> apps;
  EXPECT_FALSE(EDIsApplicationInstalled(QStringLiteral("com.example.notes")));
  EXPECT_FALSE(EDLaunchApplicationWithIdentifier(QStringLiteral("com.example.notes"), false));
  apps->install(QStringLiteral("com.example.notes"), QStringLiteral("1.0"));
  EXPECT_TRUE(EDIsApplicationInstalled(QStringLiteral("com.example.notes"))) << "known without a display name";
  EXPECT_FALSE(EDIsApplicationInstalled(QStringLiteral("com.example.other")));
  EXPECT_TRUE(EDLaunchApplicationWithIdentifier(QStringLiteral("com.example.notes"), true));
  EXPECT_FALSE(EDLaunchApplicationWithIdentifier(QStringLiteral("com.example.other"), false));
  EXPECT_EQ(apps->launchRequests(),
            (QList<platform::ApplicationLaunchRequest>{{QStringLiteral("com.example.notes"), true}}));
}

class FeedPatternBag : public EDStoreBagController {
public:
  QVariant cachedValueForKey(const QString &key) const override {
    return key == kEDBagCourseFeedURLTemplateKey ? QVariant(QStringLiteral("https://feeds\\.example\\.com/courses/.*"))
                                                 : QVariant();
  }
};

TEST_F(EDMaterialTest, EpisodesOfCourseFeedsAreKnownByTheCoursesStoreID) {
  EDStoreBagController::setSharedInstance(std::make_shared<FeedPatternBag>());
  auto legacyID = [&](const char *feed, const char *longName) {
    auto course = insert<EDEnhancedCourse>();
    course->setLongName(QString::fromLatin1(longName));
    auto episode = insert<EDMaterialAV>();
    episode->setCourse(course);
    episode->setPodcastFeedURL(QString::fromLatin1(feed));
    episode->setTitle(QStringLiteral("Lecture 1"));
    episode->setMaterialType(QStringLiteral("video"));
    return episode->getLegacyMaterialID();
  };
  const QString byStoreID = legacyID("https://feeds.example.com/courses/1234/feed", "A");
  EXPECT_EQ(byStoreID, legacyID("https://feeds.example.com/courses/1234/rss", "B")) << "the store ID decides";
  EXPECT_EQ(byStoreID.section(QLatin1Char('-'), 0, 0), QString::number(NSString::stableHash(QStringLiteral("1234"))));
  // A URL that is no course feed is known by its last component, even with a courses path.
  EXPECT_EQ(legacyID("https://other.example.com/courses/1234/feed", "A").section(QLatin1Char('-'), 0, 0),
            QString::number(NSString::stableHash(QStringLiteral("feed"))));
  // A course feed without a store ID falls back to the course name.
  EXPECT_EQ(legacyID("https://feeds.example.com/courses/none/feed", "Physics").section(QLatin1Char('-'), 0, 0),
            QString::number(NSString::stableHash(QStringLiteral("Physics"))));
  EDStoreBagController::setSharedInstance(nullptr);
}

} // namespace

namespace {

TEST_F(EDMaterialTest, BooksWithoutCoverGetTheSameGenericCoverEachTime) {
  onDevice("phone");
  auto red = insert<EDMaterialBook>();
  auto cover = red->placeholderThumbnail();
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->size(), CGSizeMake(45.5, 68)); // 2:3 of 68 points: 91 by 136 pixels at scale 2
  EXPECT_EQ(cover->scale(), 2);
  const QColor leatherRed = cover->uprightImage().pixelColor(10, 10);
  EXPECT_GT(leatherRed.red(), 2 * leatherRed.green()) << "without a book ID: red leather";

  auto first = insert<EDMaterialBook>(), again = insert<EDMaterialBook>();
  first->setEpubID(QStringLiteral("urn:book:1"));
  again->setEpubID(QStringLiteral("urn:book:1"));
  EXPECT_EQ(first->placeholderThumbnail()->uprightImage(), again->placeholderThumbnail()->uprightImage());
  // Some other identifier gives another cover.
  bool differs = false;
  for (int i = 2; i < 12 && !differs; ++i) {
    auto other = insert<EDMaterialBook>();
    other->setEpubID(QStringLiteral("urn:book:%1").arg(i));
    differs = other->placeholderThumbnail()->uprightImage() != first->placeholderThumbnail()->uprightImage();
  }
  EXPECT_TRUE(differs);
}

} // namespace

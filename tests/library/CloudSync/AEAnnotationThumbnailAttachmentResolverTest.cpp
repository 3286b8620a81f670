#include "AnnotationSyncTest.h"
#include "TestImages.h"

#include "Categories/NSData+QVAdditions.h"
#include "CloudSync/AEAnnotationThumbnailAttachmentResolver.h"

#include <atomic>
#include <mutex>

using namespace lumora::test;

namespace {

// The media engine's player as the resolver's caller hands it over: frames it was asked for.
class StillFramePlayer : public QVAVPlayer {
public:
  UIImagePtr stillFrameAt(double seconds, CGSize maxSize, CGFloat scale) override {
    std::lock_guard lock(mutex);
    asked.push_back({seconds, maxSize, scale});
    return UIImage::imageWithData(solidPNG(8, 6, Qt::red));
  }
  struct Ask {
    double seconds;
    CGSize size;
    CGFloat scale;
  };
  size_t askCount() {
    std::lock_guard lock(mutex);
    return asked.size();
  }
  std::mutex mutex;
  std::vector<Ask> asked;
};

} // namespace

class AEAnnotationThumbnailAttachmentResolverTest : public AnnotationSyncTest {
protected:
  void SetUp() override {
    AnnotationSyncTest::SetUp();
    cache = QVImageCache::initWithIdentifier(QStringLiteral("thumbs"), dataDir(), 1u << 20);
    resolver = AEAnnotationThumbnailAttachmentResolver::initWithImageCache(cache, controller, player);
    resolver->setAnnotationProvider(provider);
    noteMoc = provider->newManagedObjectContext();
    note = AEAnnotation::insertAnnotationWithAssetID(QStringLiteral("video-1"), kAEAnnotationCreatorIdentifierLumoraAV,
                                                     QStringLiteral("AV-1"), noteMoc);
    note->setAVTimeStamp(12.5);
    ASSERT_TRUE(provider->saveManagedObjectContext(noteMoc));
    key = AEAnnotationThumbnailAttachmentResolver::thumbnailAttachmentInfoForAnnotation(note)->key();
  }
  void TearDown() override {
    settle();
    resolver.reset();
    AnnotationSyncTest::TearDown();
  }

  // Resolves as a screen would and waits for the answer and for the sync to settle.
  UIImagePtr resolve() {
    std::atomic<bool> done{false};
    UIImagePtr image;
    std::mutex mutex;
    resolver->thumbnailForAnnotation(note, CGSize{80, 60}, [&](const UIImagePtr &result) {
      std::lock_guard lock(mutex);
      image = result;
      done = true;
    });
    EXPECT_TRUE(runUntil([&] { return done.load(); }, 0));
    settle();
    std::lock_guard lock(mutex);
    return image;
  }
  bool markedUploaded() {
    auto moc = provider->newManagedObjectContext();
    return AEAnnotation::annotationWithUUID(QStringLiteral("AV-1"), QStringLiteral("video-1"), moc)
        ->QVAVThumbnailIsUploaded();
  }
  void setMark(bool uploaded) {
    noteMoc = provider->newManagedObjectContext();
    note = AEAnnotation::annotationWithUUID(QStringLiteral("AV-1"), QStringLiteral("video-1"), noteMoc);
    note->setQVAVThumbnailUploaded(uploaded);
    ASSERT_TRUE(provider->saveManagedObjectContext(noteMoc));
  }
  size_t sets() const { return requestsTo("/putall"); }
  std::optional<KeyValueEntry> uploaded() const { return kvs->entry(kStudent, kAEAnnotationThumbnailDomain, key); }

  QVImageCachePtr cache;
  std::shared_ptr<StillFramePlayer> player = std::make_shared<StillFramePlayer>();
  AEAnnotationThumbnailAttachmentResolverPtr resolver;
  NSManagedObjectContextPtr noteMoc;
  AEAnnotationPtr note;
  QString key;
};

TEST_F(AEAnnotationThumbnailAttachmentResolverTest, TheThumbnailOfANoteIsNamedByItsUuidAndTime) {
  const auto info = AEAnnotationThumbnailAttachmentResolver::thumbnailAttachmentInfoForAnnotation(note);
  EXPECT_EQ(info->key(), "QVAV~AV-1~12.50");
  EXPECT_EQ(info->UTI(), "public.image");
  EXPECT_EQ(info->QVAVAttachmentType(), 1);
  EXPECT_DOUBLE_EQ(info->QVAVStartTime(), 12.5);
  EXPECT_EQ(info->persistentAttributes().keys(), QStringList{kQVAttachmentInfoQVCloudSyncAttributeIsUploaded})
      << "only the upload mark is kept";
}

TEST_F(AEAnnotationThumbnailAttachmentResolverTest, NotCachedNotUploadedThePlayersFrameIsCachedAndUploadedOnce) {
  const auto image = resolve();
  ASSERT_TRUE(image);
  ASSERT_EQ(player->askCount(), 1u);
  EXPECT_DOUBLE_EQ(player->asked[0].seconds, 12.5);
  EXPECT_EQ(player->asked[0].size, (CGSize{80, 60}));
  EXPECT_EQ(player->asked[0].scale, 2.0);
  EXPECT_TRUE(cache->hasImageForKey(key));
  ASSERT_TRUE(runUntil([&] { return markedUploaded(); }, 0));
  const auto entry = uploaded();
  ASSERT_TRUE(entry);
  const auto bytes = QV::gzipInflate(entry->value);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(UIImage::imageWithData(*bytes)) << "uploaded as image data";
  EXPECT_EQ(sets(), 1u);
}

TEST_F(AEAnnotationThumbnailAttachmentResolverTest, CachedNotUploadedIsUploadedFromTheCacheOnly) {
  cache->setImage(UIImage::imageWithData(solidPNG(4, 4, Qt::blue)), key, QStringLiteral("image/jpeg"));
  EXPECT_TRUE(resolver->thumbnailForAnnotation(note)) << "the cached image at once";
  ASSERT_TRUE(runUntil([&] { return markedUploaded(); }, 0));
  settle();
  EXPECT_EQ(sets(), 1u);
  EXPECT_TRUE(uploaded());
  EXPECT_EQ(player->askCount(), 0u);

  // Cached and uploaded: nothing starts.
  setMark(true);
  const size_t requests = kvs->requests().size();
  EXPECT_TRUE(resolver->thumbnailForAnnotation(note));
  settle();
  EXPECT_EQ(kvs->requests().size(), requests);
}

TEST_F(AEAnnotationThumbnailAttachmentResolverTest, NotCachedButUploadedComesFromTheCloudAndIsCached) {
  // The stored value is the image's bytes, compressed as the client sends them.
  kvs->put(kStudent, kAEAnnotationThumbnailDomain, key,
           *QV::gzipDeflate(UIImageJPEGRepresentation(UIImage::imageWithData(solidPNG(5, 5, Qt::green)), 0.5)));
  setMark(true);
  const auto image = resolve();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (CGSize{5, 5}));
  EXPECT_TRUE(cache->hasImageForKey(key)) << "saved in the cache by the second pass";
  EXPECT_EQ(sets(), 0u) << "not uploaded again";
  EXPECT_EQ(player->askCount(), 0u);
  EXPECT_TRUE(markedUploaded());
}

TEST_F(AEAnnotationThumbnailAttachmentResolverTest, WhatTheCloudLacksOrCannotShowIsMadeAgain) {
  // Marked uploaded but the cloud has nothing: the mark goes, the player's frame is used and cached.
  setMark(true);
  ASSERT_TRUE(resolve());
  EXPECT_EQ(player->askCount(), 1u);
  ASSERT_TRUE(runUntil([&] { return !markedUploaded(); }, 0));
  EXPECT_EQ(sets(), 0u);
  // The next resolution finds it in the cache and uploads it.
  setMark(false);
  ASSERT_TRUE(resolve());
  ASSERT_TRUE(runUntil([&] { return markedUploaded(); }, 0));
  EXPECT_EQ(sets(), 1u);
  EXPECT_EQ(player->askCount(), 1u);

  // A value that is no image resolves to nothing from the cloud (never unarchived).
  EXPECT_FALSE(QVCloudSyncAttachmentResolver::resolutionFromData(
                   QByteArray("not an image"), AEAnnotationThumbnailAttachmentResolver::thumbnailAttachmentInfoForAnnotation(note))
                   .isValid());

  // Without a player nothing can make one.
  auto bare = AEAnnotationThumbnailAttachmentResolver::initWithImageCache(nullptr, nullptr, nullptr);
  std::atomic<bool> done{false};
  bool empty = false;
  bare->thumbnailForAnnotation(note, CGSize{10, 10}, [&](const UIImagePtr &image) {
    empty = !image;
    done = true;
  });
  ASSERT_TRUE(runUntil([&] { return done.load(); }, 0));
  EXPECT_TRUE(empty);
}

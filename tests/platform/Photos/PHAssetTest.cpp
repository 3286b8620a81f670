/*
 * Fetches photo assets by the asset library's URLs and checks their kind, spoken labels and video
 * length, then loads framework bundles by path. Real files are written for the assets, while the
 * video's length comes from a fake media backend. That length becomes known only after the library
 * has been enumerated, so the first test fetches once before and once after the listing.
 */
#include "FakeMediaBackend.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"
#include "TestPhotoLibrary.h"

#include "Photos/PHAsset.h"
#include "Services/FrameworkBundles.h"

using namespace lumora::test;

class PHAssetTest : public LumoraTest {
protected:
  ScopedFake<FakeMediaBackend> media;
};

// Assets are fetched by the asset library's URLs in their order; each speaks its kind with its
// date, and a video its length once the library's listing has read it.
TEST_F(PHAssetTest, FetchedByAssetURLsTheyTellKindDateAndLength) {
  writeAsset("100APPLE/IMG_0001.JPG", photoJPEG(40, 30));
  writeAsset("100APPLE/IMG_0002.MOV", movieIndexOnly());
  // Registers 65 seconds under the movie's path; the duration checks at the end expect this
  // figure.
  media->addMedia(NSURL::fileURLWithPath(ALAssetsLibrary::assetsDirectory() + "/100APPLE/IMG_0002.MOV"),
                  FakeMediaBackend::audio(65));
  const NSURL photoURL = ALAssetsLibrary::assetURLForPath("100APPLE/IMG_0001.JPG");
  const NSURL movieURL = ALAssetsLibrary::assetURLForPath("100APPLE/IMG_0002.MOV");
  // No file is written for this one, so it stands for an asset that is not there.
  const NSURL missing = ALAssetsLibrary::assetURLForPath("100APPLE/IMG_0009.JPG");

  // Before any listing the video's length is unknown.
  auto assets = PHAsset::fetchAssetsWithALAssetURLs({movieURL});
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_TRUE(assets[0]->accessibilityValue().isNull());

  // Becomes true on the null group that closes the listing, or on failure, so the wait ends either
  // way.
  bool ended = false;
  ALAssetsLibrary().enumerateGroupsWithTypes(
      ALAssetsGroupAll, [&](const ALAssetsGroupPtr &group, bool *) { ended = ended || !group; },
      [&](const NSErrorPtr &) { ended = true; });
  ASSERT_TRUE(runUntil([&] { return ended; }, 0));

  // The results follow the order of the request, and the missing asset is dropped without leaving
  // a gap: three URLs give the movie, then the photo.
  assets = PHAsset::fetchAssetsWithALAssetURLs({missing, movieURL, photoURL});
  ASSERT_EQ(assets.size(), 2u);
  const auto &movie = assets[0];
  const auto &photo = assets[1];
  EXPECT_EQ(movie->mediaType(), PHAssetMediaTypeVideo);
  EXPECT_EQ(photo->mediaType(), PHAssetMediaTypeImage);
  EXPECT_TRUE(movie->accessibilityLabel().startsWith(QStringLiteral("Video, "))) << movie->accessibilityLabel().toStdString();
  EXPECT_TRUE(photo->accessibilityLabel().startsWith(QStringLiteral("Photo, "))) << photo->accessibilityLabel().toStdString();
  // The date's wording is left open; it only has to be there.
  EXPECT_GT(photo->accessibilityLabel().size(), QStringLiteral("Photo, ").size());
  EXPECT_EQ(movie->duration(), 65);
  EXPECT_EQ(movie->accessibilityValue(), QStringLiteral("1 minute, 5 seconds"));
  EXPECT_TRUE(photo->accessibilityValue().isNull());
}

TEST_F(PHAssetTest, ThePhotosFrameworkLoadsUnlessTheDeviceLacksIt) {
  const QString photos = QStringLiteral("/System/Library/Frameworks/Photos.framework/");
  NSErrorPtr error;
  EXPECT_TRUE(platform::loadFrameworkBundle(photos, &error));
  EXPECT_FALSE(error);
  EXPECT_FALSE(platform::loadFrameworkBundle(QStringLiteral("/System/Library/Frameworks/Nothing.framework"), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), NSFileNoSuchFileError);

  // The same path that loaded above must now fail, with a load error instead of the no-such-file
  // code given for an unknown framework.
  writeDeviceSettings({{kFrameworksUnavailableSetting, QStringList{QStringLiteral("Photos.framework")}}});
  error.reset();
  EXPECT_FALSE(platform::loadFrameworkBundle(photos, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
  EXPECT_EQ(error->code(), NSExecutableLoadError);
}

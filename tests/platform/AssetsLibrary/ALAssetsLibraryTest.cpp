#include "FakeMediaBackend.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"
#include "TestPhotoLibrary.h"

#include "AssetsLibrary/ALAssetsLibrary.h"
#include "CoreGraphics/CGImage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

using namespace lumora::test;

namespace {

bool ALAssetsLibraryTest_writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class ALAssetsLibraryTest : public LumoraTest {
protected:
  ALAssetPtr lookUp(const NSURL &url) {
    bool answered = false;
    ALAssetPtr found;
    ALAssetsLibrary().assetForURL(
        url,
        [&](const ALAssetPtr &asset) {
          found = asset;
          answered = true;
        },
        [&](const NSErrorPtr &) { answered = true; });
    EXPECT_FALSE(answered) << "answered inside the call";
    EXPECT_TRUE(runUntil([&] { return answered; }));
    return found;
  }
};

// Only files inside the photo folder answer; a path out of it, by ".." or a link, answers none.
TEST_F(ALAssetsLibraryTest, AssetsAreTheFilesOfThePhotoFolderOnly) {
  const QString folder = ALAssetsLibrary::assetsDirectory();
  ASSERT_TRUE(ALAssetsLibraryTest_writeFile(folder + "/100PHOTO/IMG 0001.JPG", "0123456789"));
  ASSERT_TRUE(ALAssetsLibraryTest_writeFile(dataDir() + "/Documents/secret.txt", "secret"));
  ASSERT_TRUE(QFile::link(dataDir() + "/Documents/secret.txt", folder + "/100PHOTO/LINK.JPG"));
  struct Case {
    const char *name;
    NSURL url;
    bool found;
  } cases[] = {
      {"by its path", ALAssetsLibrary::assetURLForPath("100PHOTO/IMG 0001.JPG"), true},
      {"missing", ALAssetsLibrary::assetURLForPath("100PHOTO/IMG_0002.JPG"), false},
      {"a folder", ALAssetsLibrary::assetURLForPath("100PHOTO"), false},
      {"dot-dot", NSURL::URLWithString("assets-library://asset/100PHOTO/%2E%2E/%2E%2E/Documents/secret.txt"), false},
      {"a link out", ALAssetsLibrary::assetURLForPath("100PHOTO/LINK.JPG"), false},
      {"another scheme", NSURL::URLWithString("file://asset/100PHOTO/IMG%200001.JPG"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ALAssetPtr asset = lookUp(c.url);
    EXPECT_EQ(asset != nullptr, c.found);
    if (!asset) continue;
    const auto representation = asset->defaultRepresentation();
    EXPECT_EQ(representation->filename(), "IMG 0001.JPG");
    EXPECT_EQ(representation->size(), 10);
    char buffer[8] = {};
    NSErrorPtr error;
    EXPECT_EQ(representation->getBytes(buffer, 6, 8, &error), 4u);
    EXPECT_EQ(QByteArray(buffer, 4), "6789");
    EXPECT_EQ(representation->getBytes(buffer, 10, 8, &error), 0u);
    EXPECT_EQ(error, nullptr);
  }
}

// A file that goes away after it was found is a read error, not an empty read.
TEST_F(ALAssetsLibraryTest, AVanishedFileIsAReadError) {
  const QString path = ALAssetsLibrary::assetsDirectory() + "/100PHOTO/GONE.MOV";
  ASSERT_TRUE(ALAssetsLibraryTest_writeFile(path, "0123456789"));
  const ALAssetPtr asset = lookUp(ALAssetsLibrary::assetURLForPath("100PHOTO/GONE.MOV"));
  ASSERT_TRUE(asset);
  ASSERT_TRUE(QFile::remove(path));
  char buffer[4];
  NSErrorPtr error;
  EXPECT_EQ(asset->defaultRepresentation()->getBytes(buffer, 0, 4, &error), 0u);
  EXPECT_NE(error, nullptr);
}

namespace {

struct ALAssetsLibraryTest_Listing {
  std::vector<ALAssetsGroupPtr> groups;
  NSErrorPtr error;
  bool ended = false;
};

} // namespace

class ALAssetsLibraryGroupsTest : public LumoraTest {
protected:
  ALAssetsLibraryTest_Listing list(ALAssetsGroupType types = ALAssetsGroupAll) {
    auto listing = std::make_shared<ALAssetsLibraryTest_Listing>();
    ALAssetsLibrary().enumerateGroupsWithTypes(
        types,
        [listing](const ALAssetsGroupPtr &group, bool *) {
          if (group)
            listing->groups.push_back(group);
          else
            listing->ended = true;
        },
        [listing](const NSErrorPtr &error) {
          listing->error = error;
          listing->ended = true;
        });
    EXPECT_FALSE(listing->ended) << "answered inside the call";
    // Video durations come from the media engine, at the machine's pace.
    EXPECT_TRUE(runUntil([&] { return listing->ended; }, 0));
    return *listing;
  }
  // The upright thumbnails of the one album's photos, by file name (null where there is none).
  std::vector<std::pair<QString, QImage>> thumbnailsOfTheOnlyAlbum() {
    std::vector<std::pair<QString, QImage>> thumbnails;
    const auto listing = list();
    EXPECT_EQ(listing.groups.size(), 1u);
    if (listing.groups.empty()) return thumbnails;
    listing.groups[0]->enumerateAssetsUsingBlock([&](const ALAssetPtr &asset, long, bool *) {
      if (!asset) return;
      const UIImagePtr thumbnail = asset->thumbnail();
      thumbnails.emplace_back(asset->defaultRepresentation()->filename(),
                              thumbnail ? thumbnail->uprightImage().convertToFormat(QImage::Format_RGB32) : QImage());
    });
    return thumbnails;
  }
  static QStringList names(const ALAssetsGroupPtr &group) {
    QStringList names;
    group->enumerateAssetsUsingBlock([&](const ALAssetPtr &asset, long, bool *) {
      if (asset) names << asset->defaultRepresentation()->filename();
    });
    return names;
  }
  ScopedFake<FakeMediaBackend> media;
};

// Albums are the folders, the saved photos first; what decodes as neither picture nor movie is
// left out; the filter decides counts, posters and enumeration; a movie has its duration from
// the media engine and no thumbnail when the engine has no frame.
TEST_F(ALAssetsLibraryGroupsTest, AlbumsAreFoldersOfDecodableAssets) {
  writeAsset("ALBUM B/A.JPG", photoJPEG(640, 480));
  writeAsset("100APPLE/IMG_0001.JPG", photoJPEG(301, 300));
  writeAsset("100APPLE/IMG_0002.MOV", movieIndexOnly());
  writeAsset("100APPLE/NOTES.JPG", "plain text named like a photo");
  writeAsset("100APPLE/IMG_0003.JPG", photoJPEG(3264, 2448).left(2000));
  QDir().mkpath(ALAssetsLibrary::assetsDirectory() + "/EMPTY");
  media->addMedia(NSURL::fileURLWithPath(ALAssetsLibrary::assetsDirectory() + "/100APPLE/IMG_0002.MOV"),
                  FakeMediaBackend::audio(12.5));

  const auto listing = list();
  ASSERT_FALSE(listing.error);
  ASSERT_EQ(listing.groups.size(), 3u);
  const auto saved = listing.groups[0];
  EXPECT_EQ(saved->valueForProperty(ALAssetsGroupPropertyType).toUInt(), ALAssetsGroupSavedPhotos);
  EXPECT_EQ(listing.groups[1]->valueForProperty(ALAssetsGroupPropertyName).toString(), "ALBUM B");
  EXPECT_EQ(listing.groups[1]->valueForProperty(ALAssetsGroupPropertyType).toUInt(), ALAssetsGroupAlbum);
  EXPECT_EQ(listing.groups[2]->numberOfAssets(), 0);
  EXPECT_FALSE(listing.groups[2]->posterImage());

  // The truncated photo still has its header, so it stays; the text file goes.
  EXPECT_EQ(names(saved), QStringList({"IMG_0001.JPG", "IMG_0002.MOV", "IMG_0003.JPG"}));
  saved->setAssetsFilter(ALAssetsFilter::allVideos());
  EXPECT_EQ(saved->numberOfAssets(), 1);
  ALAssetPtr movie;
  saved->enumerateAssetsUsingBlock([&](const ALAssetPtr &asset, long index, bool *) {
    if (asset) {
      movie = asset;
      EXPECT_EQ(index, 0);
    }
  });
  ASSERT_TRUE(movie);
  EXPECT_EQ(movie->valueForProperty(ALAssetPropertyType).toString(), ALAssetTypeVideo);
  EXPECT_DOUBLE_EQ(movie->valueForProperty(ALAssetPropertyDuration).toDouble(), 12.5);
  EXPECT_FALSE(movie->thumbnail()) << "sound only: no frame";
  EXPECT_EQ(movie->valueForProperty(ALAssetPropertyAssetURL).value<NSURL>(),
            ALAssetsLibrary::assetURLForPath("100APPLE/IMG_0002.MOV"));

  saved->setAssetsFilter(ALAssetsFilter::allPhotos());
  EXPECT_EQ(saved->numberOfAssets(), 2);
  const UIImagePtr poster = saved->posterImage();
  ASSERT_TRUE(poster);
  EXPECT_EQ(poster->size(), CGSizeMake(150, 150)) << "a bounded square";

  EXPECT_EQ(list(ALAssetsGroupSavedPhotos).groups.size(), 1u);
}

// Thumbnails and the full image's orientation follow EXIF: the thumbnail is upright, the full
// image is stored as taken with the turn to show it.
TEST_F(ALAssetsLibraryGroupsTest, ThumbnailsAreUprightByExif) {
  writeAsset("100APPLE/TURNED.JPG", readTestFile(fixturePath("exif-orientation/recurser-exif-orientation-examples-Landscape_6.jpg")));
  writeAsset("100APPLE/PLAIN.JPG", readTestFile(fixturePath("exif-orientation/recurser-exif-orientation-examples-Landscape_0.jpg")));
  const auto listing = list();
  ASSERT_EQ(listing.groups.size(), 1u);
  std::vector<ALAssetPtr> assets;
  listing.groups[0]->enumerateAssetsUsingBlock([&](const ALAssetPtr &asset, long, bool *) {
    if (asset) assets.push_back(asset);
  });
  ASSERT_EQ(assets.size(), 2u);
  const auto plain = assets[0], turned = assets[1];
  EXPECT_EQ(turned->defaultRepresentation()->orientation(), UIImageOrientationRight);
  EXPECT_EQ(plain->defaultRepresentation()->orientation(), UIImageOrientationUp);
  // The same scene: upright thumbnails agree pixel for pixel, near enough.
  const QImage a = plain->thumbnail()->uprightImage().convertToFormat(QImage::Format_RGB32);
  const QImage b = turned->thumbnail()->uprightImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(a.size(), b.size());
  const QRgb topLeftA = a.pixel(10, 10), topLeftB = b.pixel(10, 10);
  EXPECT_NEAR(qGray(topLeftA), qGray(topLeftB), 40);
  const QSize stored = turned->defaultRepresentation()->dimensions();
  const auto bitmap = turned->defaultRepresentation()->fullResolutionImage();
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(QSize(int(CGImageGetWidth(bitmap)), int(CGImageGetHeight(bitmap))), stored);
}

// A thumbnail is the photo's centre square: bands outside it leave no trace, and each thumbnail
// pixel stands for the mean of the photo's pixels under it (a fine checker comes out grey), for a
// photo exactly twice the thumbnail's side as for a larger one.
TEST_F(ALAssetsLibraryGroupsTest, ThumbnailsAreTheCentreSquareAveraged) {
  const auto photo = [](int width, int height, int band) {
    QImage pixels(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const bool outside = y < band || y >= height - band;
        pixels.setPixel(x, y, outside ? qRgb(230, 20, 20) : ((x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0)));
      }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "PNG");
    return bytes;
  };
  writeAsset("100APPLE/IMG_0001.PNG", photo(300, 400, 50));
  writeAsset("100APPLE/IMG_0002.PNG", photo(600, 800, 100));
  const auto thumbnails = thumbnailsOfTheOnlyAlbum();
  ASSERT_EQ(thumbnails.size(), 2u);
  for (const auto &[name, square] : thumbnails) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_EQ(square.size(), QSize(ALAsset::kThumbnailPixels, ALAsset::kThumbnailPixels));
    for (const QPoint at : {QPoint(0, 0), QPoint(75, 75), QPoint(149, 149), QPoint(0, 149), QPoint(149, 0)}) {
      const QRgb pixel = square.pixel(at);
      EXPECT_NEAR(qRed(pixel), 128, 12) << at.x() << "," << at.y();
      EXPECT_NEAR(qGreen(pixel), 128, 12) << at.x() << "," << at.y();
    }
  }
}

// A JPEG's thumbnail is decoded as its centre square at a fraction of the photo: whatever the
// fraction (none, 1/2, 1/4, 1/8) and however the photo's sides fall on it, the thumbnail is the
// centre square at the thumbnail's side, with nothing of the bands beside it.
TEST_F(ALAssetsLibraryGroupsTest, JpegThumbnailsAreTheCentreSquareAtEveryFraction) {
  const auto photo = [](int width, int height) {
    const int side = std::min(width, height);
    const QRect centre((width - side) / 2, (height - side) / 2, side, side);
    QImage pixels(width, height, QImage::Format_RGB32);
    pixels.fill(QColor(230, 20, 20));
    QPainter(&pixels).fillRect(centre, QColor(90, 160, 120));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "JPEG", 90);
    return bytes;
  };
  const QSize sizes[] = {{299, 1000}, {301, 300}, {640, 480}, {480, 640}, {1210, 1000}, {2400, 2450}};
  for (const QSize &size : sizes)
    writeAsset(QStringLiteral("100APPLE/P%1x%2.JPG").arg(size.width()).arg(size.height()),
               photo(size.width(), size.height()));
  const auto thumbnails = thumbnailsOfTheOnlyAlbum();
  ASSERT_EQ(thumbnails.size(), std::size(sizes));
  for (const auto &[name, square] : thumbnails) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_EQ(square.size(), QSize(ALAsset::kThumbnailPixels, ALAsset::kThumbnailPixels));
    // A few pixels in from the edges: the compression blurs colours across a few of the photo's.
    for (const QPoint at : {QPoint(3, 3), QPoint(146, 3), QPoint(3, 146), QPoint(146, 146), QPoint(75, 75)}) {
      const QRgb pixel = square.pixel(at);
      EXPECT_NEAR(qRed(pixel), 90, 16) << at.x() << "," << at.y();
      EXPECT_NEAR(qGreen(pixel), 160, 16) << at.x() << "," << at.y();
    }
  }
}

// A device setting that denies the photos fails the listing (later, and only the failure).
TEST_F(ALAssetsLibraryGroupsTest, DeniedAccessFailsTheListing) {
  writeAsset("100APPLE/IMG_0001.JPG", photoJPEG(300, 300));
  for (const char *answer : {"denied", "restricted"}) {
    SCOPED_TRACE(answer);
    writeDeviceSettings({{kPhotosAuthorizationSetting, QString::fromLatin1(answer)}});
    const auto listing = list();
    ASSERT_TRUE(listing.error);
    EXPECT_EQ(listing.error->domain(), ALAssetsLibraryErrorDomain);
    EXPECT_TRUE(listing.groups.empty());
  }
}

// A movie is copied into the saved photos under a new name and the file stays; what is no movie
// is refused. A 2 GiB + 1 byte movie keeps its whole size.
TEST_F(ALAssetsLibraryGroupsTest, VideosAreWrittenToTheSavedPhotos) {
  writeSparseMovie("100VIDEO/LONG.MOV", (qint64(1) << 31) + 1);
  const QString clip = dataDir() + "/tmp/clip.mov";
  writeTestFile(clip, movieIndexOnly());
  writeTestFile(dataDir() + "/tmp/text.mov", "no movie");
  struct Case {
    const char *name;
    QString path;
    bool written;
  } cases[] = {{"a movie", clip, true}, {"a second time", clip, true}, {"no movie", dataDir() + "/tmp/text.mov", false}};
  QStringList urls;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool done = false;
    NSURL written;
    NSErrorPtr error;
    ALAssetsLibrary().writeVideoAtPathToSavedPhotosAlbum(NSURL::fileURLWithPath(c.path),
                                                         [&](const NSURL &url, const NSErrorPtr &e) {
                                                           written = url;
                                                           error = e;
                                                           done = true;
                                                         });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(error == nullptr, c.written);
    EXPECT_TRUE(QFile::exists(c.path)) << "the file stays";
    if (c.written) urls << written.absoluteString();
  }
  EXPECT_EQ(urls, QStringList({"assets-library://asset/100APPLE/IMG_0001.MOV", "assets-library://asset/100APPLE/IMG_0002.MOV"}));
  const auto listing = list();
  ASSERT_EQ(listing.groups.size(), 2u);
  listing.groups[1]->enumerateAssetsUsingBlock([&](const ALAssetPtr &asset, long, bool *) {
    if (asset) {
      EXPECT_EQ(asset->defaultRepresentation()->size(), (qint64(1) << 31) + 1);
    }
  });
  EXPECT_EQ(listing.groups[1]->numberOfAssets(), 1);
}

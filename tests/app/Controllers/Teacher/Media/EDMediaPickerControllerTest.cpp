// The media picker over the photo library of the data folder: which albums show and in what
// order, the grid's columns, the refusals (too small, too large, not on the device, no access)
// and the result dictionaries.

#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "../../LaunchedScreens.h"
#include "AlertWindowProbe.h"
#include "FakeMediaBackend.h"
#include "ServiceRegistryScope.h"
#include "TestPhotoLibrary.h"
#include "TouchWindowTest.h"

#include "Controllers/Teacher/Media/EDAccessDeniedViewController.h"
#include "Controllers/Teacher/Media/EDMediaAssetPickerViewController.h"
#include "Controllers/Teacher/Media/EDMediaCropViewController.h"
#include "Controllers/Teacher/Media/EDMediaGroupPickerViewController.h"
#include "Controllers/Teacher/Media/EDMediaPickerController.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSNull.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

#include <QtEndian>

#include <thread>

using namespace lumora::test;

namespace {

class EDMediaPickerControllerTest_Heard : public EDMediaPickerControllerDelegate {
public:
  void mediaPickerControllerDidFinishPickingWithInfo(const EDMediaPickerControllerPtr &,
                                                     const QVariantMap &picked) override {
    info = picked;
    ++finishes;
  }
  void mediaPickerControllerDidCancel(const EDMediaPickerControllerPtr &) override { ++cancels; }
  QVariantMap info;
  int finishes = 0, cancels = 0;
};

quint32 EDMediaPickerControllerTest_crc32(const QByteArray &bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= quint8(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

QByteArray EDMediaPickerControllerTest_chunk(const QByteArray &type, const QByteArray &data) {
  QByteArray chunk;
  const quint32 length = quint32(data.size());
  chunk.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
  const QByteArray body = type + data;
  const quint32 crc = EDMediaPickerControllerTest_crc32(body);
  chunk.append(body);
  chunk.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
  return chunk;
}

// A PNG that only claims its size: the header of a huge picture with a scrap of data behind it.
QByteArray EDMediaPickerControllerTest_pngClaiming(quint32 width, quint32 height) {
  QByteArray header;
  for (const quint32 side : {width, height})
    header.append(char(side >> 24)).append(char(side >> 16)).append(char(side >> 8)).append(char(side));
  header.append(QByteArray("\x08\x02\x00\x00\x00", 5));
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + EDMediaPickerControllerTest_chunk("IHDR", header) +
         EDMediaPickerControllerTest_chunk("IDAT", QByteArray("\x78\x9c\x03\x00", 4)) +
         EDMediaPickerControllerTest_chunk("IEND", {});
}

class EDMediaPickerControllerTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    writeAsset("100APPLE/IMG_0001.JPG", photoJPEG(640, 480));
    writeAsset("100APPLE/IMG_0002.JPG", photoJPEG(299, 1000));
    writeAsset("100APPLE/IMG_0003.JPG", photoJPEG(300, 300));
    writeAsset("100APPLE/IMG_0004.MOV", movieIndexOnly());
    writeAsset("Holiday/IMG_0100.JPG", photoJPEG(800, 600, QColor(60, 170, 80)));
    writeAsset("Holiday/HUGE.PNG", EDMediaPickerControllerTest_pngClaiming(12000, 9000));
    writeAsset("Clips/IMG_0200.MOV", movieIndexOnly());
    QDir().mkpath(ALAssetsLibrary::assetsDirectory() + "/Empty");
    media->addMedia(NSURL::fileURLWithPath(ALAssetsLibrary::assetsDirectory() + "/Clips/IMG_0200.MOV"),
                    FakeMediaBackend::video(7, {64, 48}, QColor(200, 200, 40)));
    media->addMedia(NSURL::fileURLWithPath(ALAssetsLibrary::assetsDirectory() + "/100APPLE/IMG_0004.MOV"),
                    FakeMediaBackend::audio(3));
  }

  void present(int mediaType, const char *device = "tablet") {
    useDevice(QString::fromLatin1(device));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    picker = std::make_shared<EDMediaPickerController>(mediaType);
    picker->setDelegate(heard);
    window->setRootViewController(picker);
    window->makeKeyAndVisible();
    // The albums are listed, then the list reloads on a later turn of the main queue.
    for (int turn = 0; turn < 2; ++turn) {
      advance(1);
      window->layoutIfNeeded();
    }
  }
  std::shared_ptr<EDMediaGroupPickerViewController> albums() const {
    return std::dynamic_pointer_cast<EDMediaGroupPickerViewController>(picker->viewControllers().front());
  }
  QStringList albumNames() const {
    QStringList names;
    for (const auto &group : albums()->mediaGroups()) names << group->valueForProperty(ALAssetsGroupPropertyName).toString();
    return names;
  }
  // Taps the album's row, as a user would, and lets the grid read its assets.
  std::shared_ptr<EDMediaAssetPickerViewController> openAlbum(int row) {
    const auto table = albums()->tableView();
    window->layoutIfNeeded();
    UIEventGenerator(window).tapView(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    advance(1);
    window->layoutIfNeeded();
    return std::dynamic_pointer_cast<EDMediaAssetPickerViewController>(picker->topViewController());
  }
  static int indexNamed(const std::shared_ptr<EDMediaAssetPickerViewController> &grid, const QString &name) {
    for (size_t i = 0; i < grid->assets().size(); ++i)
      if (grid->assets()[i]->defaultRepresentation()->filename() == name) return int(i);
    return -1;
  }

  ScopedFake<FakeMediaBackend> media;
  std::shared_ptr<EDMediaPickerControllerTest_Heard> heard = std::make_shared<EDMediaPickerControllerTest_Heard>();
  EDMediaPickerControllerPtr picker;
};

} // namespace

// Photos: the saved photos first, then the other albums with photos by name; the clips-only and
// the empty album stay out. Videos: only the albums with videos, still titled "Photos".
TEST_F(EDMediaPickerControllerTest, AlbumsHoldingTheMediaType) {
  const std::pair<int, QStringList> cases[] = {
      {EDMediaPickerController::kMediaTypePhotos, {"Camera Roll", "Holiday"}},
      {EDMediaPickerController::kMediaTypeVideos, {"Camera Roll", "Clips"}},
      {EDMediaPickerController::kMediaTypeAll, {"Camera Roll", "Clips", "Holiday"}},
  };
  for (const auto &[type, expected] : cases) {
    SCOPED_TRACE(type);
    present(type);
    ASSERT_TRUE(albums());
    EXPECT_EQ(albumNames(), expected);
    EXPECT_EQ(albums()->navigationItem()->title(), "Photos");
    const auto cell = albums()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->bounds().size.height, 84);
    EXPECT_EQ(cell->imageView()->frame(), CGRectMake(8, 8, 68, 68));
    EXPECT_EQ(cell->detailTextLabel()->text(), type == EDMediaPickerController::kMediaTypeVideos ? "1"
                                               : type == EDMediaPickerController::kMediaTypePhotos ? "3"
                                                                                                   : "4");
  }
}

// "Back" on the album list (the only screen) cancels; without the option there is no button.
TEST_F(EDMediaPickerControllerTest, BackOnTheFirstScreenCancels) {
  present(EDMediaPickerController::kMediaTypePhotos);
  ASSERT_TRUE(albums()->navigationItem()->leftBarButtonItem());
  albums()->backButtonTapped();
  EXPECT_EQ(heard->cancels, 1);
  EXPECT_EQ(picker->viewControllers().size(), 1u);

  const auto grid = openAlbum(0);
  ASSERT_TRUE(grid);
  grid->navigationController()->popViewControllerAnimated(false);
  albums()->backButtonTapped();
  EXPECT_EQ(heard->cancels, 2);

  useDevice("tablet");
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  picker = std::make_shared<EDMediaPickerController>(EDMediaPickerController::kMediaTypePhotos);
  picker->setShowBackButton(false);
  window->setRootViewController(picker);
  window->makeKeyAndVisible();
  advance(1);
  EXPECT_FALSE(albums()->navigationItem()->leftBarButtonItem());
}

// Four columns with three 1-point gaps at both widths; the album's assets in name order.
TEST_F(EDMediaPickerControllerTest, GridOfFourColumns) {
  LaunchedScreens screens;
  present(EDMediaPickerController::kMediaTypeAll);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("media-albums-tablet"), QStringLiteral("teacher")));
  auto grid = openAlbum(0);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->navigationItem()->title(), "Camera Roll");
  ASSERT_EQ(grid->assets().size(), 4u);
  const auto layout = std::static_pointer_cast<UICollectionViewFlowLayout>(grid->collectionViewLayout());
  EXPECT_EQ(layout->itemSize(), CGSizeMake(191, 191)) << "(768 - 3) / 4";
  const auto videoCell = std::dynamic_pointer_cast<EDMediaAssetPickerCell>(
      grid->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItemInSection(3, 0)));
  ASSERT_TRUE(videoCell);
  EXPECT_EQ(videoCell->assetType(), ALAssetTypeVideo);
  EXPECT_FALSE(videoCell->videoIndicator()->isHidden());
  EXPECT_EQ(videoCell->backgroundView(), videoCell->gradientImageView());
  EXPECT_EQ(videoCell->videoIndicator()->frame().origin.x, 5);
  EXPECT_EQ(CGRectGetMaxY(videoCell->videoIndicator()->frame()), 191 - 5);
  const auto photoCell = std::dynamic_pointer_cast<EDMediaAssetPickerCell>(
      grid->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItemInSection(0, 0)));
  EXPECT_TRUE(photoCell->videoIndicator()->isHidden());
  EXPECT_EQ(photoCell->backgroundView(), photoCell->imageView());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("media-grid-tablet"), QStringLiteral("teacher")));

  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
  advance(1);
  grid->navigationController()->popViewControllerAnimated(false);
  advance(1);
  grid = openAlbum(0);
  EXPECT_EQ(std::static_pointer_cast<UICollectionViewFlowLayout>(grid->collectionViewLayout())->itemSize(),
            CGSizeMake(255, 255))
      << "(1024 - 3) / 4";
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("media-grid-tablet-landscape"), QStringLiteral("teacher")));
}

// Photos are checked in pixels: 299 wide is refused and the grid stays; exactly 300 x 300 goes
// on to the crop screen; without cropping the result is the type and the image alone, at the
// screen's scale. A photo beyond the decoding limit is refused before it is decoded.
TEST_F(EDMediaPickerControllerTest, ChoosingAPhoto) {
  AlertWindowProbe alerts;
  present(EDMediaPickerController::kMediaTypePhotos);
  const auto grid = openAlbum(0);
  ASSERT_TRUE(grid);

  grid->chooseAssetAtIndex(indexNamed(grid, "IMG_0002.JPG"));
  ASSERT_TRUE(AlertWindowProbe::alert());
  EXPECT_EQ(AlertWindowProbe::alert()->title(), "Minimum image size should be 300x300, please pick a new image.");
  AlertWindowProbe::tap(AlertWindowProbe::alert(), 0);
  advance(1);
  EXPECT_EQ(picker->topViewController(), grid);
  EXPECT_EQ(heard->finishes + heard->cancels, 0);

  grid->chooseAssetAtIndex(indexNamed(grid, "IMG_0003.JPG"));
  advance(1);
  const auto crop = std::dynamic_pointer_cast<EDMediaCropViewController>(picker->topViewController());
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->originalImage()->size(), CGSizeMake(150, 150)) << "300 pixels at scale 2";
  picker->popViewControllerAnimated(false);

  picker->setShouldCrop(false);
  grid->chooseAssetAtIndex(indexNamed(grid, "IMG_0001.JPG"));
  ASSERT_EQ(heard->finishes, 1);
  EXPECT_EQ(heard->info.keys(), QStringList({EDMediaPickerControllerMediaType, EDMediaPickerControllerOriginalImage}));
  EXPECT_EQ(heard->info.value(EDMediaPickerControllerMediaType).toString(), ALAssetTypePhoto);
  const auto image = heard->info.value(EDMediaPickerControllerOriginalImage).value<UIImagePtr>();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->scale(), 2);
  EXPECT_EQ(image->size(), CGSizeMake(320, 240));

  // Nothing at the index: not on the device.
  grid->chooseAssetAtIndex(99);
  ASSERT_TRUE(AlertWindowProbe::alert());
  EXPECT_EQ(AlertWindowProbe::alert()->title(), "The asset you have selected has not been downloaded to your device.");
  AlertWindowProbe::tap(AlertWindowProbe::alert(), 0);
  advance(1);

  picker->popViewControllerAnimated(false);
  const auto holiday = openAlbum(1);
  ASSERT_TRUE(holiday);
  holiday->chooseAssetAtIndex(indexNamed(holiday, "HUGE.PNG"));
  ASSERT_TRUE(AlertWindowProbe::alert());
  EXPECT_EQ(AlertWindowProbe::alert()->title(), "This file is too large");
  EXPECT_EQ(heard->finishes, 1);
}

// The size limit counts 64-bit bytes: a movie exactly at the limit is taken, one byte more is
// refused with the limit in whole MB. A video result always has its thumbnail key.
TEST_F(EDMediaPickerControllerTest, ChoosingAVideo) {
  AlertWindowProbe alerts;
  const qint64 twoGiB = qint64(1) << 31;
  writeSparseMovie("Clips/IMG_0201.MOV", twoGiB + 1);
  present(EDMediaPickerController::kMediaTypeVideos);
  picker->setMaximumVideoFileSize(quint64(twoGiB));
  const auto grid = openAlbum(1);
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->assets().size(), 2u);

  grid->chooseAssetAtIndex(indexNamed(grid, "IMG_0201.MOV"));
  ASSERT_TRUE(AlertWindowProbe::alert());
  EXPECT_EQ(AlertWindowProbe::alert()->title(), "This file is too large");
  EXPECT_EQ(AlertWindowProbe::alert()->message(), "Files added from this device cannot be larger than 2,048 MB.");
  AlertWindowProbe::tap(AlertWindowProbe::alert(), 0);
  advance(1);
  EXPECT_EQ(heard->finishes, 0);
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("de_DE"));
  QString german;
  std::thread([&] { german = picker->videoTooLargeMessage(); }).join();
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
  EXPECT_EQ(german, "Files added from this device cannot be larger than 2.048 MB.");

  picker->setMaximumVideoFileSize(quint64(twoGiB + 1));
  grid->chooseAssetAtIndex(indexNamed(grid, "IMG_0201.MOV"));
  ASSERT_EQ(heard->finishes, 1) << "exactly at the limit";
  EXPECT_TRUE(NSNull::isNull(heard->info.value(EDMediaPickerControllerThumbnail))) << "the engine has no frame";

  grid->chooseAssetAtIndex(indexNamed(grid, "IMG_0200.MOV"));
  ASSERT_EQ(heard->finishes, 2);
  const QVariantMap &info = heard->info;
  EXPECT_EQ(info.value(EDMediaPickerControllerMediaType).toString(), ALAssetTypeVideo);
  EXPECT_EQ(info.value(EDMediaPickerControllerAssetURL).value<NSURL>(), ALAssetsLibrary::assetURLForPath("Clips/IMG_0200.MOV"));
  EXPECT_EQ(info.value(EDMediaPickerControllerMediaURL).value<NSURL>(),
            NSURL::fileURLWithPath(ALAssetsLibrary::assetsDirectory() + "/Clips/IMG_0200.MOV"));
  EXPECT_DOUBLE_EQ(info.value(EDMediaPickerControllerDuration).toDouble(), 7);
  ASSERT_TRUE(info.value(EDMediaPickerControllerThumbnail).value<UIImagePtr>());
  EXPECT_EQ(info.size(), 5);

  picker->setMaximumVideoFileSize(0);
  grid->chooseAssetAtIndex(indexNamed(grid, "IMG_0201.MOV"));
  EXPECT_EQ(heard->finishes, 3) << "0: no limit";
}

// No access: the access page replaces the stack, with its own Back that cancels.
TEST_F(EDMediaPickerControllerTest, DeniedAccessShowsTheAccessPage) {
  LaunchedScreens screens;
  writeDeviceSettings({{kPhotosAuthorizationSetting, QStringLiteral("denied")}});
  present(EDMediaPickerController::kMediaTypePhotos);
  ASSERT_EQ(picker->viewControllers().size(), 1u);
  const auto page = std::dynamic_pointer_cast<EDAccessDeniedViewController>(picker->topViewController());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->navigationItem()->title(), "Photos");
  EXPECT_EQ(page->accessDeniedView()->title(), "This app does not have access to your photos or videos.");
  EXPECT_EQ(page->accessDeniedView()->message(), "You can enable access in Privacy Settings.");
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("media-access-denied-tablet"), QStringLiteral("teacher")));
  ASSERT_TRUE(page->navigationItem()->leftBarButtonItem());
  page->backButtonTapped();
  EXPECT_EQ(heard->cancels, 1);
}

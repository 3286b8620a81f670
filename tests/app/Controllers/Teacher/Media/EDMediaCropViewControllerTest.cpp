// Move and Scale over a ready image: the frame, zoom limits and start position the geometry
// promises, rotation, Use at the largest zoom, circles, and the too-small refusal.

#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "../../LaunchedScreens.h"
#include "AlertWindowProbe.h"
#include "TouchWindowTest.h"

#include "AssetsLibrary/ALAsset.h"
#include "Controllers/Teacher/Media/EDMediaCropViewController.h"
#include "Controllers/Teacher/Media/EDMediaPickerController.h"
#include "CoreGraphics/CGImage.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

#include <QPainter>

using namespace lumora::test;

namespace {

class Heard : public EDMediaPickerControllerDelegate {
public:
  void mediaPickerControllerDidFinishPickingWithInfo(const EDMediaPickerControllerPtr &,
                                                     const QVariantMap &picked) override {
    info = picked;
  }
  void mediaPickerControllerDidCancel(const EDMediaPickerControllerPtr &) override { ++cancels; }
  QVariantMap info;
  int cancels = 0;
};

// Four coloured quarters with a white cross, in pixels at scale 1, turned by `orientation`.
UIImagePtr photo(int width, int height, UIImageOrientation orientation = UIImageOrientationUp) {
  QImage pixels(width, height, QImage::Format_ARGB32);
  QPainter p(&pixels);
  p.fillRect(0, 0, width / 2, height / 2, QColor(200, 60, 40));
  p.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(40, 140, 200));
  p.fillRect(0, height / 2, width / 2, height - height / 2, QColor(60, 170, 80));
  p.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(230, 190, 40));
  p.fillRect(width / 2 - width / 40, 0, width / 20, height, Qt::white);
  p.fillRect(0, height / 2 - height / 40, width, height / 20, Qt::white);
  p.end();
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 1, orientation);
}

class EDMediaCropViewControllerTest : public TouchWindowTest {
protected:
  void present(const char *device, const UIImagePtr &image, bool circular = false) {
    useDevice(QString::fromLatin1(device));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    picker = std::make_shared<EDMediaPickerController>(image);
    picker->setShowCircularCrop(circular);
    picker->setDelegate(heard);
    window->setRootViewController(picker);
    window->makeKeyAndVisible();
    advance(1);
    window->layoutIfNeeded();
    crop = std::dynamic_pointer_cast<EDMediaCropViewController>(picker->topViewController());
  }

  std::shared_ptr<Heard> heard = std::make_shared<Heard>();
  EDMediaPickerControllerPtr picker;
  std::shared_ptr<EDMediaCropViewController> crop;
};

} // namespace

// The worked example: a 3264 x 2448 photo at scale 2 on a 320 x 504 view.
TEST_F(EDMediaCropViewControllerTest, FrameZoomAndStartPosition) {
  present("phone", photo(3264, 2448));
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->title(), "Move and Scale");
  EXPECT_EQ(crop->cropSize(), CGSizeMake(150, 150));
  EXPECT_FALSE(crop->cropRectView()->borderView()->isHidden());
  EXPECT_TRUE(crop->navigationItem()->leftBarButtonItem()) << "Back on the only screen";
  EXPECT_TRUE(crop->navigationItem()->rightBarButtonItem());

  auto screen = std::make_shared<EDMediaCropViewController>(crop->originalImage());
  screen->setMediaPickerController(picker);
  screen->view()->setFrame(CGRectMake(0, 0, 320, 504));
  screen->viewWillAppear(false);
  EXPECT_EQ(screen->onScreenCropRect(), CGRectMake(15, 107, 290, 290));
  EXPECT_EQ(screen->cropRectView()->cropRect(), screen->onScreenCropRect());
  EXPECT_EQ(screen->scrollView()->contentInset(), UIEdgeInsetsMake(107, 15, 107, 15));
  EXPECT_NEAR(screen->scrollView()->maximumZoomScale(), 290.0 / 150, 1e-4);
  EXPECT_NEAR(screen->scrollView()->minimumZoomScale(), 290.0 / 1224, 1e-5);
  EXPECT_NEAR(screen->scrollView()->zoomScale(), 0.41176, 1e-5);
  EXPECT_NEAR(screen->scrollView()->contentOffset().x, 92, 1e-3);
  EXPECT_EQ(screen->scrollView()->contentOffset().y, 0);

  // Use at the largest zoom frames exactly the output size.
  crop->scrollView()->setZoomScale(crop->scrollView()->maximumZoomScale());
  crop->scrollView()->setContentOffset({200, 100});
  crop->useButtonTapped();
  ASSERT_FALSE(heard->info.isEmpty());
  EXPECT_EQ(heard->info.value(EDMediaPickerControllerMediaType).toString(), ALAssetTypePhoto);
  const CGRect rect = heard->info.value(EDMediaPickerControllerCropRect).value<CGRect>();
  EXPECT_NEAR(rect.size.width, 300, 0.5);
  EXPECT_NEAR(rect.size.height, 300, 0.5);
  const auto edited = heard->info.value(EDMediaPickerControllerEditedImage).value<UIImagePtr>();
  ASSERT_TRUE(edited);
  EXPECT_EQ(CGImageGetWidth(edited->CGImage()), 300u);
  EXPECT_EQ(edited->scale(), 1);
  EXPECT_TRUE(heard->info.value(EDMediaPickerControllerOriginalImage).value<UIImagePtr>());

  // Back on the only screen cancels.
  crop->backButtonTapped();
  EXPECT_EQ(heard->cancels, 1);
}

// A tablet turned to landscape: the frame, limits and position are computed again; a layout pass
// at the same size leaves the teacher's zoom alone.
TEST_F(EDMediaCropViewControllerTest, RotationRecomputesTheFrame) {
  present("tablet", photo(3264, 2448));
  ASSERT_TRUE(crop);
  const CGSize portrait = crop->view()->bounds().size;
  EXPECT_EQ(crop->onScreenCropRect().origin.x, 15);
  EXPECT_EQ(crop->onScreenCropRect().size.width, portrait.width - 30);
  crop->scrollView()->setZoomScale(crop->scrollView()->maximumZoomScale());
  crop->view()->setNeedsLayout();
  window->layoutIfNeeded();
  EXPECT_EQ(crop->scrollView()->zoomScale(), crop->scrollView()->maximumZoomScale()) << "same size, no reset";

  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
  advance(1);
  window->layoutIfNeeded();
  EXPECT_EQ(crop->view()->bounds().size, CGSizeMake(1024, 704));
  EXPECT_EQ(crop->onScreenCropRect(), CGRectMake(175, 15, 674, 674));
  EXPECT_EQ(crop->scrollView()->zoomScale() <= crop->scrollView()->maximumZoomScale(), true);
  EXPECT_LT(crop->scrollView()->zoomScale(), crop->scrollView()->maximumZoomScale());
}

// Circles have no outline; the crop is still the square around the circle. A sideways photo is
// cropped upright; a non-square output keeps its aspect.
TEST_F(EDMediaCropViewControllerTest, CircleSidewaysAndAspect) {
  present("phone", photo(800, 600, UIImageOrientationRight), true);
  ASSERT_TRUE(crop);
  EXPECT_TRUE(crop->cropRectView()->borderView()->isHidden());
  EXPECT_EQ(crop->originalImage()->imageOrientation(), UIImageOrientationUp);
  EXPECT_EQ(crop->originalImage()->size(), CGSizeMake(300, 400)) << "upright points at scale 2";
  crop->useButtonTapped();
  const CGRect rect = heard->info.value(EDMediaPickerControllerCropRect).value<CGRect>();
  EXPECT_NEAR(rect.size.width, rect.size.height, 0.5);

  auto wide = std::make_shared<EDMediaPickerController>(photo(1200, 1200));
  wide->setMinimumOutputImageSize({600, 300});
  auto screen = std::make_shared<EDMediaCropViewController>(photo(1200, 1200));
  screen->setMediaPickerController(wide);
  screen->view()->setFrame(CGRectMake(0, 0, 320, 504));
  screen->viewWillAppear(false);
  EXPECT_NEAR(screen->onScreenCropRect().size.width / screen->onScreenCropRect().size.height, 2, 1e-3);
}

// A ready image is measured in pixels against the minimum: 300 x 300 passes, 299 wide does not.
TEST_F(EDMediaCropViewControllerTest, TooSmallReadyImageCancels) {
  AlertWindowProbe alerts;
  present("phone", photo(299, 1000));
  EXPECT_FALSE(crop) << "no crop screen";
  EXPECT_EQ(heard->cancels, 1);
  ASSERT_TRUE(AlertWindowProbe::alert());
  EXPECT_EQ(AlertWindowProbe::alert()->title(), "Minimum image size should be 300x300, please pick a new image.");
  AlertWindowProbe::tap(AlertWindowProbe::alert(), 0);

  present("phone", photo(300, 300));
  EXPECT_TRUE(crop);
  picker->setMinimumOutputImageSize({300.9, 300.9});
  EXPECT_EQ(picker->tooSmallTitle(), "Minimum image size should be 300x300, please pick a new image.");
}

TEST_F(EDMediaCropViewControllerTest, CropPictures) {
  present("phone", photo(1600, 1200));
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("crop-square-phone"), QStringLiteral("teacher")));
  present("phone", photo(1600, 1200), true);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("crop-circle-phone"), QStringLiteral("teacher")));
}

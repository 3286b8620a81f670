// The photo flow as the launch makes it: the choice offers the camera only when there is one, the
// camera's picture goes through Move and Scale to a square of the output size, Choose Photo opens
// the albums, Edit Photo crops the current picture again, Delete Photo clears it.

#include "../../LaunchedScreens.h"
#include "AlertWindowProbe.h"
#include "ServiceRegistryScope.h"
#include "TestFiles.h"
#include "TestPhotoLibrary.h"
#include "TouchWindowTest.h"

#include "Controllers/Teacher/LMRPhotoUtil.h"
#include "Controllers/Teacher/Media/EDMediaCropViewController.h"
#include "Controllers/Teacher/Media/EDMediaGroupPickerViewController.h"
#include "CoreGraphics/CGImage.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

using namespace lumora::test;

namespace {

class LMRPhotoUtilFlowTest_Screen : public UIViewController, public LMRPhotoUtilDelegate {
public:
  void didUpdatePhoto(LMRPhotoUtil *, const UIImagePtr &photo) override {
    photos.push_back(photo);
  }
  std::vector<UIImagePtr> photos;
};

class LMRPhotoUtilFlowTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    advance(1);
    util = LMRPhotoUtil::make();
    ASSERT_TRUE(util) << "the launch registers the flow";
    util->setDelegate(screen);
  }
  void TearDown() override {
    util.reset();
    window->setRootViewController(nullptr);
    TouchWindowTest::TearDown();
  }
  QStringList choice() {
    util->presentActionSheetPopoverFromRect(CGRectMake(100, 100, 80, 80), screen->view(), screen);
    advance(1);
    QStringList titles;
    if (const auto alert = util->alertController())
      for (const auto &action : alert->actions()) titles << action->title();
    return titles;
  }
  void choose(const QString &title) {
    for (const auto &action : util->alertController()->actions())
      if (action->title() == title) {
        screen->dismissViewControllerAnimatedCompletion(false);
        action->handler()(action);
      }
    advance(1);
  }

  LaunchedScreens screens;
  std::shared_ptr<LMRPhotoUtilFlowTest_Screen> screen = std::make_shared<LMRPhotoUtilFlowTest_Screen>();
  LMRPhotoUtilPtr util;
};

} // namespace

// No camera, no Take Photo; the options add Edit and Delete; the popover form has no Cancel.
TEST_F(LMRPhotoUtilFlowTest, TheChoiceOffersWhatTheDeviceHas) {
  util->setHasCancel(true);
  EXPECT_EQ(choice(), QStringList({"Choose Photo"}));
  screen->dismissViewControllerAnimatedCompletion(false);
  advance(1);
  writeTestFile(dataDir() + "/Camera/a.jpg", photoJPEG(640, 480));
  writeDeviceSettings({{kCameraFolderSetting, QStringLiteral("Camera")}});
  util->setHasEdit(true);
  util->setHasDelete(true);
  EXPECT_EQ(choice(), QStringList({"Take Photo", "Choose Photo", "Edit Photo", "Delete Photo"}));
  EXPECT_EQ(util->alertController()->actions().back()->style(), UIAlertActionStyleDestructive);
}

// The camera's 640 x 480 picture opens Move and Scale; Use gives the 300 x 300 square, kept as
// the current picture. Edit Photo crops that again; Delete Photo sends none and clears it.
TEST_F(LMRPhotoUtilFlowTest, CameraThenCropThenEditAndDelete) {
  writeTestFile(dataDir() + "/Camera/a.jpg", photoJPEG(640, 480));
  writeDeviceSettings({{kCameraFolderSetting, QStringLiteral("Camera")}});
  util->setHasEdit(true);
  util->setHasDelete(true);
  choice();
  choose("Take Photo");
  const auto camera = std::dynamic_pointer_cast<UIImagePickerController>(screen->presentedViewController());
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->cameraDevice(), UIImagePickerControllerCameraDeviceFront);
  camera->takePicture();
  advance(2);
  EXPECT_FALSE(screen->presentedViewController()) << "the camera went";
  const auto picker = util->currentMediaPicker();
  ASSERT_TRUE(picker);
  ASSERT_TRUE(util->mediaPickerPopover());
  EXPECT_TRUE(picker->showCircularCrop());
  window->layoutIfNeeded();
  auto crop = std::dynamic_pointer_cast<EDMediaCropViewController>(picker->topViewController());
  ASSERT_TRUE(crop) << "straight to Move and Scale";
  crop->useButtonTapped();
  advance(1);
  ASSERT_EQ(screen->photos.size(), 1u);
  ASSERT_TRUE(screen->photos[0]);
  EXPECT_EQ(CGImageGetWidth(screen->photos[0]->CGImage()), 300u);
  EXPECT_EQ(CGImageGetHeight(screen->photos[0]->CGImage()), 300u);
  EXPECT_EQ(util->image(), screen->photos[0]);

  choice();
  choose("Edit Photo");
  crop = std::dynamic_pointer_cast<EDMediaCropViewController>(util->currentMediaPicker()->topViewController());
  ASSERT_TRUE(crop) << "the current picture again";
  EXPECT_EQ(crop->originalImage()->CGImage(), util->image()->CGImage());
  util->mediaPickerControllerDidCancel(util->currentMediaPicker());
  advance(1);
  EXPECT_EQ(screen->photos.size(), 1u) << "a cancel tells nothing";

  choice();
  choose("Delete Photo");
  ASSERT_EQ(screen->photos.size(), 2u);
  EXPECT_FALSE(screen->photos[1]);
  EXPECT_FALSE(util->image());
  choice();
  choose("Edit Photo");
  EXPECT_FALSE(util->mediaPickerPopover() && util->mediaPickerPopover()->isPopoverVisible()) << "nothing to edit";
}

// Choose Photo opens the albums in a popover, without Back when there is no navigation
// controller; a picked photo reaches the screen at the output size.
TEST_F(LMRPhotoUtilFlowTest, ChoosePhotoOpensTheAlbums) {
  writeAsset("100APPLE/IMG_0001.JPG", photoJPEG(640, 480));
  util->setOutputImageSize(CGSizeMake(600, 300));
  choice();
  choose("Choose Photo");
  const auto picker = util->currentMediaPicker();
  ASSERT_TRUE(picker);
  EXPECT_FALSE(picker->showBackButton());
  EXPECT_EQ(picker->minimumOutputImageSize(), CGSizeMake(600, 300));
  const auto albums = std::dynamic_pointer_cast<EDMediaGroupPickerViewController>(picker->viewControllers().front());
  ASSERT_TRUE(albums);
  EXPECT_EQ(albums->mediaGroups().size(), 1u);
  EXPECT_FALSE(albums->navigationItem()->leftBarButtonItem());

  // A result the picker hands over is squared, then stretched to the output size.
  const QVariantMap info{{EDMediaPickerControllerMediaType, ALAssetTypePhoto},
                         {EDMediaPickerControllerOriginalImage,
                          QVariant::fromValue(UIImage::imageWithData(photoJPEG(640, 480)))}};
  util->mediaPickerControllerDidFinishPickingWithInfo(picker, info);
  advance(1);
  ASSERT_EQ(screen->photos.size(), 1u);
  EXPECT_EQ(CGImageGetWidth(screen->photos[0]->CGImage()), 600u);
  EXPECT_EQ(CGImageGetHeight(screen->photos[0]->CGImage()), 300u);
}

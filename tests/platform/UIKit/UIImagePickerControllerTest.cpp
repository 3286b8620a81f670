// The camera is a folder of pictures inside the data folder, named by a device setting: without
// it (or with one outside the data folder) there is none; with it the shutter takes the folder's
// pictures in turn.

#include "LumoraTest.h"
#include "ServiceRegistryScope.h"
#include "TestFiles.h"
#include "TestImages.h"

#include "UIKit/UIImagePickerController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

class UIImagePickerControllerTest_Heard : public UIImagePickerControllerDelegate {
public:
  void imagePickerControllerDidFinishPickingMediaWithInfo(const UIImagePickerControllerPtr &,
                                                           const QVariantMap &picked) override {
    taken.push_back(picked);
  }
  std::vector<QVariantMap> taken;
};

class UIImagePickerControllerTest : public LumoraTest {};

} // namespace

TEST_F(UIImagePickerControllerTest, TheCameraIsAFolderOfTheDataFolder) {
  const struct {
    const char *name;
    QVariantMap settings;
    bool camera;
  } cases[] = {
      {"no setting", {}, false},
      {"a missing folder", {{kCameraFolderSetting, "Camera/Missing"}}, false},
      {"outside the data folder", {{kCameraFolderSetting, "../../etc"}}, false},
      {"a folder of pictures", {{kCameraFolderSetting, "Camera/Roll"}}, true},
  };
  writeTestFile(dataDir() + "/Camera/Roll/b.png", solidPNG(30, 20, Qt::blue));
  writeTestFile(dataDir() + "/Camera/Roll/a.png", solidPNG(40, 30, Qt::red));
  writeTestFile(dataDir() + "/Camera/Roll/notes.txt", "no picture");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    writeDeviceSettings(c.settings);
    EXPECT_EQ(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera), c.camera);
    EXPECT_EQ(UIImagePickerController::isCameraDeviceAvailable(UIImagePickerControllerCameraDeviceFront), c.camera);
    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypePhotoLibrary));
  }

  auto heard = std::make_shared<UIImagePickerControllerTest_Heard>();
  auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  auto camera = std::make_shared<UIImagePickerController>();
  camera->setSourceType(UIImagePickerControllerSourceTypeCamera);
  camera->setDelegate(heard);
  window->setRootViewController(camera);
  window->makeKeyAndVisible();
  advance(1);
  ASSERT_TRUE(camera->viewfinderImage());
  EXPECT_EQ(camera->viewfinderImage()->size(), CGSizeMake(40, 30)) << "the first by name";
  for (int shot = 0; shot < 3; ++shot) camera->takePicture();
  ASSERT_EQ(heard->taken.size(), 3u);
  QList<CGSize> sizes;
  for (const auto &info : heard->taken) {
    EXPECT_EQ(info.value(UIImagePickerControllerMediaType).toString(), kUTTypeImage);
    sizes << info.value(UIImagePickerControllerOriginalImage).value<UIImagePtr>()->size();
  }
  EXPECT_EQ(sizes, QList<CGSize>({CGSizeMake(40, 30), CGSizeMake(30, 20), CGSizeMake(40, 30)})) << "in turn, round";

  // Movies only: the shutter takes no picture.
  camera->setMediaTypes({kUTTypeMovie});
  camera->takePicture();
  EXPECT_EQ(heard->taken.size(), 3u);
  window->setRootViewController(nullptr);
}

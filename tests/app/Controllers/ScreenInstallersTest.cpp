// The application's launch sets the screens' makers only through the folder installers, so a
// test that calls the installers gets the screens the application makes.

#include "../Library/CourseLibraryFixture.h"

#include "Controllers/EDScreenInstallers.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Store/EDStoreScreens.h"
#include "Network/EDCUPRequest.h"
#include "Network/LMRLoginService.h"
#include "Runtime/QVRegisteredHook.h"
#include "Shell/App/EDController.h"
#include "Shell/App/EDControllerEnvironment.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDMaterialManager.h"

using namespace lumora::test;

namespace {

class ScreenInstallersTest : public CourseLibraryTest {
protected:
  void TearDown() override {
    QVRegisteredHooks::unsetAll();
    LMRLoginService::setScreens({});
    EDCUPRequest::setUnsupportedClientVersionPresenter({});
    EDMaterialManager::setPlayerControl({});
    EDEnhancedCourseSync::setAlertPresenter({});
    EDCourseCoverCache::setSharedInstance(nullptr);
    CourseLibraryTest::TearDown();
  }
};

TEST_F(ScreenInstallersTest, TheInstallersSetEveryMakerTheLaunchSets) {
  QVRegisteredHooks::unsetAll();
  const auto environment = EDControllerEnvironment::real();
  const auto controller = std::make_shared<EDController>(environment);
  environment->installLandedHooks(*controller);
  const QStringList launched = QVRegisteredHooks::setHooks();
  // The list sees the makers of both kinds: a notebook tab's and a shared service's.
  EXPECT_TRUE(launched.contains(QStringLiteral("Notebook: no Info page registered; its tab shows the bare page")));
  EXPECT_TRUE(launched.contains(QStringLiteral("Notebook: no Materials page registered; its tab shows the bare page")));
  EXPECT_TRUE(EDStoreScreens::shared());

  QVRegisteredHooks::unsetAll();
  EXPECT_TRUE(QVRegisteredHooks::setHooks().isEmpty());
  EDScreenInstallers::installAll();
  EXPECT_EQ(QVRegisteredHooks::setHooks(), launched);
}

} // namespace

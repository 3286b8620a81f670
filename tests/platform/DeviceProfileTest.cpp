#include "LumoraTest.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"

#include <atomic>
#include <thread>

using namespace lumora::test;

class DeviceProfileTest : public LumoraTest {};

struct ProfileCase {
  const char *name;
  const char *machine;
  const char *os;
  UIUserInterfaceIdiom idiom;
  CGSize points;
  CGFloat scale;
  CGSize modePixels;
  CGSize nativePixels;
};

TEST_F(DeviceProfileTest, BuiltInProfilesAnswerEveryQuery) {
  const ProfileCase cases[] = {
      {"tablet", "iPad4,1", "8.4", UIUserInterfaceIdiomPad, {768, 1024}, 2, {1536, 2048}, {1536, 2048}},
      {"phone", "iPhone7,2", "8.4", UIUserInterfaceIdiomPhone, {375, 667}, 2, {750, 1334}, {750, 1334}},
      {"phone-large", "iPhone7,1", "8.4", UIUserInterfaceIdiomPhone, {414, 736}, 3, {1242, 2208}, {1080, 1920}},
      {"phone-small", "iPhone4,1", "7.1", UIUserInterfaceIdiomPhone, {320, 480}, 2, {640, 960}, {640, 960}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    useDevice(c.name);
    EXPECT_EQ(platform::hardwareMachine(), QString::fromLatin1(c.machine));
    EXPECT_EQ(UIDevice::currentDevice()->systemVersion(), QString::fromLatin1(c.os));
    EXPECT_EQ(UIDevice::currentDevice()->userInterfaceIdiom(), c.idiom);
    EXPECT_EQ(UIScreen::mainScreen()->bounds().size, c.points);
    EXPECT_EQ(UIScreen::mainScreen()->scale(), c.scale);
    ASSERT_TRUE(UIScreen::mainScreen()->currentMode().has_value());
    EXPECT_EQ(UIScreen::mainScreen()->currentMode()->size, c.modePixels);
    const CGRect native = UIScreen::mainScreen()->nativeBounds();
    EXPECT_NEAR(native.size.width, c.nativePixels.width, 1e-9);
    EXPECT_NEAR(native.size.height, c.nativePixels.height, 1e-9);
    // Points of the panel come back from its native bounds and scale.
    EXPECT_NEAR(native.size.height / UIScreen::mainScreen()->nativeScale(), c.points.height, 1e-6);
  }
}

TEST_F(DeviceProfileTest, OrientationAndStatusBarFollowTheProfile) {
  UIDeviceProfile p = *UIDeviceProfile::builtInProfileNamed("tablet");
  p.statusBarOrientation = UIInterfaceOrientationLandscapeLeft;
  p.deviceOrientation = UIDeviceOrientationLandscapeRight;
  // From OS 8 screen coordinates turn with the interface; before, they stay portrait.
  struct {
    const char *os;
    CGSize bounds;
    CGRect statusBar;
  } const cases[] = {{"8.4", {1024, 768}, CGRectMake(0, 0, 1024, 20)},
                     {"7.1", {768, 1024}, CGRectMake(0, 0, 20, 1024)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.os);
    p.systemVersion = QString::fromLatin1(c.os);
    useProfile(p);
    EXPECT_EQ(UIScreen::mainScreen()->bounds().size, c.bounds);
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarFrame(), c.statusBar);
  }
  EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientationLandscapeRight);

  p.statusBarHidden = true;
  useProfile(p);
  EXPECT_EQ(UIApplication::sharedApplication()->statusBarFrame(), CGRectZero);
}

TEST_F(DeviceProfileTest, ADeviceThatDoesNotAnswerTheIdiomSaysSo) {
  UIDeviceProfile p = *UIDeviceProfile::builtInProfileNamed("phone-small");
  p.answersIdiom = false;
  useProfile(p);
  EXPECT_FALSE(UIDevice::currentDevice()->userInterfaceIdiom().has_value());
}

TEST_F(DeviceProfileTest, UnknownProfileNameIsAbsent) {
  EXPECT_FALSE(UIDeviceProfile::builtInProfileNamed("toaster").has_value());
  EXPECT_TRUE(UIDeviceProfile::builtInProfileNamed("TABLET").has_value());
}

// A worker may read the screen while the main thread rotates or switches the device: each read
// sees one whole profile, the one before or the new one (the thread sanitizer checks the reads).
TEST_F(DeviceProfileTest, AWorkerReadsWholeProfilesWhileOthersArePutInForce) {
  const UIDeviceProfile phone = *UIDeviceProfile::builtInProfileNamed("phone-large");
  const UIDeviceProfile tablet = *UIDeviceProfile::builtInProfileNamed("tablet");
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, reads{0};
  useProfile(tablet);
  (void)UIScreen::mainScreen(); // made here, as the application makes it before any worker asks
  std::thread worker([&] {
    while (!stop.load() || reads.load() < 100) {
      const UIDeviceProfile &p = UIDeviceProfile::current();
      const bool isPhone = p.name == phone.name;
      if (p.scale != (isPhone ? phone.scale : tablet.scale) ||
          p.screenPoints != (isPhone ? phone.screenPoints : tablet.screenPoints))
        ++torn;
      (void)UIScreen::mainScreen()->scale();
      ++reads;
    }
  });
  for (int i = 0; i < 400; ++i)
    useProfile(i % 2 ? phone : tablet);
  stop = true;
  worker.join();
  EXPECT_EQ(torn.load(), 0);
}

#include "LumoraTest.h"

#include "Device/QVDevice.h"
#include "Device/UIApplication+QVAdditions.h"

using namespace lumora::test;

class QVDeviceTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    QV::testing::resetDeviceAnswers();
  }
  void TearDown() override {
    QV::testing::resetDeviceAnswers();
    LumoraTest::TearDown();
  }
  void runOn(const QString &version) {
    UIDeviceProfile p = UIDeviceProfile::current();
    p.systemVersion = version;
    useProfile(p);
    QV::testing::resetDeviceAnswers();
  }
};

TEST_F(QVDeviceTest, VersionPredicatesFollowTheCodeTable) {
  struct Case {
    const char *version;
    bool atMost6_0, is6_1, atLeast6_1, atLeast7_0, is7_0, is8_0, atMost8_0, atLeast8_0, atLeast3_2;
  };
  const Case cases[] = {
      {"6.1.4", false, true, true, false, false, false, true, false, true},
      {"6.2", false, false, true, true, true, false, true, false, true},
      {"7.0.3", false, false, true, true, true, false, true, false, true},
      {"8.0.2", false, false, true, true, false, true, true, true, true},
      {"8.4", false, false, true, true, false, false, false, true, true},
      {"10.0", false, false, true, true, false, false, false, true, true},
      {"3.1.3", true, false, false, false, false, false, true, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.version);
    runOn(QString::fromLatin1(c.version));
    EXPECT_EQ(QVSystemVersionAtMost6_0(), c.atMost6_0);
    EXPECT_EQ(QVSystemVersionIs6_1(), c.is6_1);
    EXPECT_EQ(QVSystemVersionAtLeast6_1(), c.atLeast6_1);
    EXPECT_EQ(QVSystemVersionAtLeast7_0(), c.atLeast7_0);
    EXPECT_EQ(QVSystemVersionIs7_0(), c.is7_0);
    EXPECT_EQ(QVSystemVersionIs8_0(), c.is8_0);
    EXPECT_EQ(QVSystemVersionAtMost8_0(), c.atMost8_0);
    EXPECT_EQ(QVSystemVersionAtLeast8_0(), c.atLeast8_0);
    EXPECT_EQ(QVSystemVersionAtLeast3_2(), c.atLeast3_2);
  }
  // The oldest version: every at-least is NO and every at-most YES.
  runOn("3.1.3");
  EXPECT_FALSE(QVSystemVersionAtLeast5_0() || QVSystemVersionAtLeast4_0() || QVSystemVersionAtLeast7_1());
  EXPECT_TRUE(QVSystemVersionAtMost3_2() && QVSystemVersionAtMost4_3() && QVSystemVersionAtMost7_1());
}

TEST_F(QVDeviceTest, BuiltInDevicesAnswerIdiomModelAndScreen) {
  struct Case {
    const char *device;
    bool pad, phone7_1, phone7_2, tall, shortPhone, atLeast414, from375, retina;
  };
  const Case cases[] = {
      {"tablet", true, false, false, false, false, true, false, true},
      {"phone", false, false, true, true, false, false, true, true},
      {"phone-large", false, true, false, true, false, true, false, true},
      {"phone-small", false, false, false, false, true, false, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.device);
    useDevice(c.device);
    QV::testing::resetDeviceAnswers();
    EXPECT_EQ(QVDeviceIsPadIdiom(), c.pad);
    EXPECT_EQ(QVDeviceIsPhoneIdiom(), !c.pad);
    EXPECT_EQ(QVDeviceModelIsPhone7_1(), c.phone7_1);
    EXPECT_EQ(QVDeviceModelIsPhone7_2(), c.phone7_2);
    EXPECT_EQ(QVScreenIsTallPhone(), c.tall);
    EXPECT_EQ(QVScreenIsShortPhone(), c.shortPhone);
    EXPECT_EQ(QVScreenWidthAtLeast414(), c.atLeast414);
    EXPECT_EQ(QVScreenWidthFrom375To414(), c.from375);
    EXPECT_EQ(QVScreenIsRetina(), c.retina);
    EXPECT_FALSE(QVDeviceIsPodTouch());
  }
}

TEST_F(QVDeviceTest, ProfileQuirks) {
  UIDeviceProfile p = *UIDeviceProfile::builtInProfileNamed("tablet");
  p.answersIdiom = false; // a device that does not answer counts as a phone
  p.hardwareModel = "iPhone7,10";
  p.modePixels = {828, 1792};
  p.scale = 2;
  p.cpuCount = 1;
  useProfile(p);
  QV::testing::resetDeviceAnswers();
  EXPECT_FALSE(QVDeviceIsPadIdiom());
  EXPECT_TRUE(QVDeviceModelIsPhone7_1()); // a nine-character prefix test
  EXPECT_TRUE(QVScreenWidthAtLeast414());
  EXPECT_FALSE(QVScreenWidthFrom375To414());
  EXPECT_FALSE(QVDeviceHasMultipleCores());
  // Answers are kept: a changed profile does not reach them until forgotten.
  p.hardwareModel = "iPad1,1";
  useProfile(p);
  EXPECT_TRUE(QVDeviceModelIsPhone7_1());
}

TEST_F(QVDeviceTest, StatusBarHeightAndOrientation) {
  UIDeviceProfile p = *UIDeviceProfile::builtInProfileNamed("tablet");
  p.statusBarOrientation = UIInterfaceOrientationLandscapeRight;
  useProfile(p);
  EXPECT_TRUE(QVStatusBarIsLandscape());
  EXPECT_FALSE(QVStatusBarIsPortrait());
  EXPECT_FLOAT_EQ(QV::statusBarHeight(UIApplication::sharedApplication()), 20.0f);
  p.statusBarHidden = true;
  useProfile(p);
  EXPECT_FLOAT_EQ(QV::statusBarHeight(UIApplication::sharedApplication()), 20.0f);
  EXPECT_FLOAT_EQ(QV::statusBarHeight(nullptr), 20.0f);
}

TEST_F(QVDeviceTest, PortraitLatchFollowsTheDeviceUntilBothAgree) {
  UIDeviceProfile p = *UIDeviceProfile::builtInProfileNamed("phone");
  p.deviceOrientation = UIDeviceOrientationFaceUp;
  p.statusBarOrientation = UIInterfaceOrientationPortrait;
  useProfile(p);
  EXPECT_FALSE(QVIsPortraitOrientation()); // device decides, disagrees: no latch
  p.deviceOrientation = UIDeviceOrientationPortrait;
  useProfile(p);
  EXPECT_TRUE(QVIsPortraitOrientation()); // both agree: latch set
  p.deviceOrientation = UIDeviceOrientationLandscapeLeft;
  useProfile(p);
  EXPECT_TRUE(QVIsPortraitOrientation()); // the status bar decides now
  p.statusBarOrientation = UIInterfaceOrientationLandscapeLeft;
  useProfile(p);
  EXPECT_FALSE(QVIsPortraitOrientation());
}

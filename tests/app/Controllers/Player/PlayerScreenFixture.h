#pragma once
// The player screens on the fake media backend and the virtual clock: a fresh engine per test, the
// Player folder's installer, and a host that pushes the screen on a navigation stack in a window
// of the device's size when the screen asks to open and pops it when it asks to close.

#include "AlertWindowProbe.h"
#include "LumoraTest.h"
#include "PlayerEngineScope.h"

#include "AV/QVAVPlayer.h"
#include "Controllers/Player/EDAVViewController_iPhone.h"
#include "Controllers/Player/EDPlayerScreens.h"
#include "Device/QVDevice.h"
#include "Foundation/NSUserDefaults.h"
#include "Runtime/QVRegisteredHook.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <cmath>

namespace lumora::test {

class PlayerHost : public AEAssetViewControllerDelegate {
public:
  void assetViewControllerWillOpen(const UIViewControllerPtr &viewer, bool) override {
    ++opens;
    navigation->pushViewControllerAnimated(viewer, false);
  }
  void assetViewControllerWillClose(const UIViewControllerPtr &, bool) override { ++willCloses; }
  void assetViewControllerRequestClose(const UIViewControllerPtr &) override {
    ++closes;
    navigation->popViewControllerAnimated(false);
  }
  UINavigationControllerPtr navigation;
  int opens = 0, willCloses = 0, closes = 0;
};

class PlayerScreenTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
    player = std::make_unique<ScopedPlayerEngine>();
    engine = player->engine;
    EDPlayerScreens::install();
    onDevice("tablet");
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    host.reset();
    _UIAlertWindow::reset();
    engine.reset();
    player.reset();
    QVRegisteredHooks::unsetAll();
    platform::resetTouches();
    LumoraTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  void onDevice(const char *name, bool landscape = false) {
    useDevice(QString::fromLatin1(name));
    if (landscape) {
      UIDeviceProfile profile = UIDeviceProfile::current();
      profile.statusBarOrientation = UIInterfaceOrientationLandscapeRight;
      useProfile(profile);
    }
    QV::testing::resetDeviceAnswers();
  }
  FakeMediaBackend &fake() { return player->fake(); }

  // A window of the device's size with an empty stack, and the host that opens screens on it.
  void makeHost() {
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    host = std::make_shared<PlayerHost>();
    host->navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    host->navigation->setNavigationBarHidden(true);
    window->setRootViewController(host->navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
  }
  // The device's screen for the material, opened through the host; the item made ready.
  EDAVViewControllerPtr open(const NSURL &url, QVariantMap options = {}, bool settle = true) {
    if (!host) makeHost();
    auto asset = std::make_shared<AEAsset>(QStringLiteral("audiovideo"), QStringLiteral("a1"), url);
    auto screen = QVDeviceIsPadIdiom() ? EDAVViewController::make(asset, options)
                                       : EDAVViewController_iPhone::make(asset, options);
    if (!screen) return nullptr;
    screen->setAssetViewControllerDelegate(host);
    screen->open(true);
    if (settle) {
      advance(0);
      advance(0);
      window->layoutIfNeeded();
    }
    return screen;
  }
  EDAVViewControllerPtr openVideo(double duration = 10, QVariantMap options = {}) {
    fake().addMedia(videoURL, FakeMediaBackend::video(duration, CGSizeMake(640, 360), QColor(40, 90, 160)));
    options.insert(QStringLiteral("isVideo"), true);
    options.insert(QStringLiteral("title"), QStringLiteral("Lecture 1: Tides"));
    return open(videoURL, options);
  }
  EDAVViewControllerPtr openAudio(double duration = 10, QVariantMap options = {}) {
    fake().addMedia(audioURL, FakeMediaBackend::audio(duration));
    options.insert(QStringLiteral("isVideo"), false);
    return open(audioURL, options);
  }
  // The engine stopped and emptied, the window and host gone: the next case opens afresh.
  void endScreen() {
    engine->stop();
    advance(0);
    engine->setAssetURL(NSURL());
    advance(0);
    if (window) window->setRootViewController(nullptr);
    window.reset();
    host.reset();
  }
  UIViewControllerPtr top() const { return host->navigation->topViewController(); }
  double position() const { return std::round(engine->currentTime() * 1000) / 1000; }
  void tap(const UIViewPtr &view) { UIEventGenerator(window).tapView(view); }

  const NSURL videoURL = NSURL::URLWithString(QStringLiteral("https://cdn1.lumora-cdn.test/media/c1-video.m4v"));
  const NSURL audioURL = NSURL::URLWithString(QStringLiteral("https://cdn1.lumora-cdn.test/media/c1-tone.m4a"));
  std::unique_ptr<ScopedPlayerEngine> player;
  QVAVPlayerPtr engine;
  UIWindowPtr window;
  std::shared_ptr<PlayerHost> host;
};

} // namespace lumora::test

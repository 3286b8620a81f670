#pragma once
// Screen goldens of what the application shows: the screens' makers set by the launch's own
// installers, and the window laid out as the frame loop lays it out before it paints. A fixture
// that takes a screen's picture holds a LaunchedScreens and takes the picture with screenPicture().

#include "Controllers/EDScreenInstallers.h"
#include "Runtime/QVRegisteredHook.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIWindow.h"

#include <QImage>

namespace lumora::test {

// The launch's makers for the holder's life; every hook is unset again at its end, as the next
// test expects a clean slate.
class LaunchedScreens {
public:
  LaunchedScreens() { EDScreenInstallers::installAll(); }
  ~LaunchedScreens() { QVRegisteredHooks::unsetAll(); }
  LaunchedScreens(const LaunchedScreens &) = delete;
  LaunchedScreens &operator=(const LaunchedScreens &) = delete;
};

// The window as the screen shows it: laid out first, then composed at `scale`.
inline QImage screenPicture(UIWindow &window, CGFloat scale = 1) {
  window.layoutIfNeeded();
  return CACompositor::renderImage(*window.layer(), window.bounds().size, scale);
}

} // namespace lumora::test

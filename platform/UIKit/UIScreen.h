#pragma once
// Screens: the main one answers from the device profile; a second screen (a cable or a mirroring
// receiver) comes and goes through the platform hooks, which post the connect and disconnect
// notifications with the screen as object.

#include "UIDeviceProfile.h"

#include <QString>

#include <memory>
#include <vector>

struct UIScreenMode {
  CGSize size; // pixels
};

inline const QString UIScreenDidConnectNotification = QStringLiteral("UIScreenDidConnectNotification");
inline const QString UIScreenDidDisconnectNotification = QStringLiteral("UIScreenDidDisconnectNotification");

class UIScreen {
public:
  static std::shared_ptr<UIScreen> mainScreen();
  // The main screen first, then connected ones in the order they came.
  static std::vector<std::shared_ptr<UIScreen>> screens();

  // Points. The main screen's stay portrait before OS 8 and follow the interface orientation
  // from 8.
  CGRect bounds() const;
  CGFloat scale() const;
  // Pixels of the panel, always portrait.
  CGRect nativeBounds() const;
  CGFloat nativeScale() const;
  // The current mode; empty when the screen has none.
  std::optional<UIScreenMode> currentMode() const;

  // Platform layer: a second screen of `points` at `scale`.
  UIScreen() = default;
  UIScreen(CGSize points, CGFloat scale) : m_external(true), m_points(points), m_scale(scale) {}

private:
  bool m_external = false;
  CGSize m_points;
  CGFloat m_scale = 1;
};

using UIScreenPtr = std::shared_ptr<UIScreen>;

namespace platform {
// From OS 8 screen coordinates turn with the interface; before, they stay those of the portrait
// screen.
bool screenCoordinatesFollowOrientation();
// Tests and the host: a second screen appears or goes away (main thread).
UIScreenPtr connectScreen(CGSize points, CGFloat scale);
void disconnectScreen(const UIScreenPtr &screen);
} // namespace platform

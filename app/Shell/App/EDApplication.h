#pragma once
// The application object: it can be first responder, so that remote-control events (headset,
// lock screen) reach it, and turns them into commands of the shared player.

#include "Device/QVApplication.h"

class EDApplication : public QVApplication {
public:
  bool canBecomeFirstResponder() const override { return true; }
  // Play 100, pause 101, stop 102, toggle 103, begin/end seeking backward 106/107 and forward
  // 108/109; next and previous track (104, 105) and every other event do nothing.
  void remoteControlReceivedWithEvent(const std::shared_ptr<UIEvent> &event) override;
  // Grafts the accessibility overlays (EDAccessibilityInstallSafeCategories); the platform calls
  // it once before the screen reader first asks.
  void accessibilityInitialize() override;
};

// Makes EDApplication and EDController known to UIApplicationMain by name.
void EDRegisterApplicationClasses();

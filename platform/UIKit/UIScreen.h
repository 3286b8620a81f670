#pragma once
// The main screen, answering from the device profile.

#include "UIDeviceProfile.h"

#include <memory>

struct UIScreenMode {
  CGSize size; // pixels
};

class UIScreen {
public:
  static std::shared_ptr<UIScreen> mainScreen();

  // Points, following the interface orientation (as from OS 8).
  CGRect bounds() const;
  CGFloat scale() const { return UIDeviceProfile::current().scale; }
  // Pixels of the panel, always portrait.
  CGRect nativeBounds() const;
  CGFloat nativeScale() const;
  // The current mode; empty when the screen has none.
  std::optional<UIScreenMode> currentMode() const;
};

#pragma once
// The application object: status bar and orientation from the device profile.

#include "UIDeviceProfile.h"

#include <memory>

class UIApplication {
public:
  // Null before the application object exists (platform::setApplicationExists).
  static std::shared_ptr<UIApplication> sharedApplication();

  UIInterfaceOrientation statusBarOrientation() const { return UIDeviceProfile::current().statusBarOrientation; }
  bool isStatusBarHidden() const { return UIDeviceProfile::current().statusBarHidden; }
  // Zero when hidden; otherwise a 20-point bar along the top of the oriented screen.
  CGRect statusBarFrame() const;
};

namespace platform {
void setApplicationExists(bool exists);
}

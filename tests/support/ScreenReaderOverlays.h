#pragma once
// The screen reader on for a screen test: the overlay registry emptied and every overlay installed
// as at start-up (the slider's a second later, on the test's clock); off again at the end, with
// the registry emptied, so that no overlay outlives its test.

#include "Accessibility/EDAccessibilitySafeCategories.h"
#include "Accessibility/QVAccessibilitySafeCategory.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIAccessibility.h"

namespace lumora::test {

inline void turnOnScreenReaderWithOverlays() {
  NSOverlayResetForTesting();
  QV::testing::resetSafeCategories();
  platform::setVoiceOverRunning(true);
  EDAccessibilityInstallSafeCategories();
}

inline void turnOffScreenReaderAndOverlays() {
  platform::setVoiceOverRunning(false);
  NSOverlayResetForTesting();
  QV::testing::resetSafeCategories();
}

} // namespace lumora::test

#pragma once
// The screen reader on and every overlay installed, as after start-up (the slider's a second
// later), for as long as the object lives; the overlay registry is emptied before and after, so
// nothing leaks into other tests. Screens made while it lives are made as the reader meets them.

#include "FixturePaths.h"
#include "SpokenGolden.h"

#include "Accessibility/EDAccessibilitySafeCategories.h"
#include "Accessibility/QVAccessibilitySafeCategory.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIAccessibility.h"
#include "UIKit/UIAccessibilityInspector.h"

#include <functional>

namespace lumora::test {

class ScreenReaderOn {
public:
  // `advance` moves the test's virtual clock.
  explicit ScreenReaderOn(const std::function<void(double)> &advance) {
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
    platform::setVoiceOverRunning(true);
    EDAccessibilityInstallSafeCategories();
    advance(1.1);
    inspector = UIAccessibilityInspector::start();
  }
  ~ScreenReaderOn() {
    inspector.reset();
    platform::setVoiceOverRunning(false);
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
  }
  ScreenReaderOn(const ScreenReaderOn &) = delete;
  ScreenReaderOn &operator=(const ScreenReaderOn &) = delete;

  // The spoken sequence under `root` against tests/fixtures/accessibility/NAME.txt.
  void expectGolden(const UIAccessibilityPtr &root, const QString &name) const {
    expectSpokenGolden(*inspector, root,
                       fixturesDirectory() + QStringLiteral("/accessibility/") + name + QStringLiteral(".txt"));
  }

  std::shared_ptr<UIAccessibilityInspector> inspector;
};

} // namespace lumora::test

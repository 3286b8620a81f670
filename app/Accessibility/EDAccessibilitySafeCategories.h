#pragma once
// The application's accessibility start-up: the platform calls EDApplication's
// accessibilityInitialize, which grafts the library's overlays, then the application's, in a
// fixed order, and the player slider's one second later on the main queue.

#include "UIKit/UIAccessibility.h"

#include <QStringList>

// Marks a control as its screen's back button for the reader (bit 27); stored by the installer
// before any application overlay is installed, 0 until then.
extern UIAccessibilityTraits EDAccessibilityTraitBackButton;
inline constexpr UIAccessibilityTraits kEDAccessibilityTraitBackButtonValue = 1ULL << 27;

// The application's overlays, in the order they are installed.
const QStringList &EDAccessibilitySafeCategoryNames();
// The library's list, the back-button trait, the application's list, then (1 s later, on the
// main queue) the slider's overlay. Returns without waiting.
void EDAccessibilityInstallSafeCategories();
// Installs EDQVCustomSliderAccessibility.
void EDAccessibilityInstallCustomSliderSafeCategory();

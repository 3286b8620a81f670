#include "Themes/QVThemeWood.h"

QVThemeWood::QVThemeWood() {
  declareClass(classIdentifier(), &QVThemeWood::initialize);
  // The bottom bars and the disabled buttons share the very image objects of their counterparts.
  setToolbarBackground(bundleImage(QStringLiteral("NavBar"), -1, -1));
  setToolbarBackgroundBottom(toolbarBackground());
  setToolbarBackgroundMini(bundleImage(QStringLiteral("NavBar-Landscape"), -1, -1));
  setToolbarBackgroundBottomMini(toolbarBackgroundMini());
  setToolbarButtonTitleColor(UIColor::whiteColor());
  setToolbarButtonTitleColorDisabled(UIColor::colorWithWhite(1, 0.75));
  setToolbarButtonBackground(bundleImage(QStringLiteral("nav-button.png"), 5, 5));
  setToolbarButtonBackgroundMini(bundleImage(QStringLiteral("nav-button-iPhone-Landscape.png"), 5, 5));
  setToolbarButtonBackgroundPressed(bundleImage(QStringLiteral("nav-button-press.png"), 5, 5));
  setToolbarButtonBackgroundPressedMini(bundleImage(QStringLiteral("nav-button-press-iPhone-Landscape.png"), 5, 5));
  setToolbarButtonBackgroundDisabled(toolbarButtonBackground());
  setToolbarButtonBackgroundDisabledMini(toolbarButtonBackgroundMini());
  setSegmentedControlTextColor(UIColor::whiteColor());
  setSegmentedControlTextShadowColor(UIColor::colorWithWhite(0, 0.37));
  setSegmentedControlBackground(bundleImage(QStringLiteral("nav-button.png"), -1, -1));
  setSegmentedControlBackgroundMini(bundleImage(QStringLiteral("nav-button-iPhone-Landscape.png"), -1, -1));
  setSegmentedControlBackgroundPressed(bundleImage(QStringLiteral("nav-button-press.png"), -1, -1));
  setSegmentedControlBackgroundPressedMini(
      bundleImage(QStringLiteral("nav-button-press-iPhone-Landscape.png"), -1, -1));
  setSegmentedControlDivider(bundleImage(QStringLiteral("view-control-divider.png"), -1, -1));
  setSegmentedControlDividerMini(bundleImage(QStringLiteral("view-control-divider-iPhone-Landscape.png"), -1, -1));
  setSegmentedControlDividerLeftPressed(bundleImage(QStringLiteral("nav-button-press-left.png"), -1, -1));
  setSegmentedControlDividerLeftPressedMini(
      bundleImage(QStringLiteral("nav-button-press-left-iPhone-Landscape.png"), -1, -1));
  setSegmentedControlDividerRightPressed(bundleImage(QStringLiteral("nav-button-press-right.png"), -1, -1));
  setSegmentedControlDividerRightPressedMini(
      bundleImage(QStringLiteral("nav-button-press-right-iPhone-Landscape.png"), -1, -1));
}

void QVThemeWood::initialize() {
  installLazyAccessorForProperty(
      classIdentifier(), QStringLiteral("toolbarButtonTitleFont"),
      LazyHandler<UIFontPtr>([](const QVTheme &) { return UIFont::boldSystemFontOfSize(12); }));
}

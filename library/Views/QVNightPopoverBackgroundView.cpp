#include "Views/QVNightPopoverBackgroundView.h"

#include "Themes/QVThemePageNight.h"

QVNightPopoverBackgroundView::QVNightPopoverBackgroundView(const CGRect &frame) : QVPopoverBackgroundView(frame) {
  setTheme(std::make_shared<QVThemePageNight>());
}

#include "Themes/QVThemePageSepia.h"

namespace {
UIColorPtr rgb(int red, int green, int blue) {
  return UIColor::colorWithRed(red / 255.0, green / 255.0, blue / 255.0, 1);
}
} // namespace

QVThemePageSepia::QVThemePageSepia() {
  declareClass(classIdentifier(), nullptr);
  setContentBackgroundColor(rgb(245, 239, 220));
  setContentTextColor(rgb(66, 45, 28));
  setPageCurlBackPageColor(rgb(174, 167, 139));
}

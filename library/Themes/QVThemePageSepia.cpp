#include "Themes/QVThemePageSepia.h"
#include "Views/UIColor+QVAdditions.h"

QVThemePageSepia::QVThemePageSepia() {
  declareClass(classIdentifier(), nullptr);
  setContentBackgroundColor(QV::colorWithRGB(245, 239, 220));
  setContentTextColor(QV::colorWithRGB(66, 45, 28));
  setPageCurlBackPageColor(QV::colorWithRGB(174, 167, 139));
}

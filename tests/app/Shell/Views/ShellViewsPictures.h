#pragma once
// Pictures of the shell's small views for their tests: a view drawn on its own, or a sheet of
// views composed as the screen shows them.

#include "LumoraTest.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIView.h"

#include <QColor>
#include <QImage>

#include <functional>

namespace shell_views_test {

// Goldens at each device profile the parameter names ("phone", "tablet").
class DeviceGoldenTest : public lumora::test::LumoraTest, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QString::fromLatin1(GetParam()));
  }
  bool isPad() const { return QString::fromLatin1(GetParam()) == QStringLiteral("tablet"); }
};

// The view's own drawRect on white at scale 1.
inline QImage drawnOnWhite(UIView &view) {
  const CGSize size = view.bounds().size;
  UIGraphicsBeginImageContextWithOptions(size, true, 1);
  CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 1, 1, 1, 1);
  CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, size.width, size.height));
  CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 0, 0, 0, 1); // a fresh context's fill
  view.drawRect(view.bounds());
  const UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image->uprightImage().convertToFormat(QImage::Format_ARGB32);
}

// The view and its subviews as composed on screen, at the device's scale unless given.
inline QImage composed(UIView &view, CGFloat scale = 0) {
  view.layoutIfNeeded();
  return CACompositor::renderImage(*view.layer(), view.bounds().size,
                                   scale > 0 ? scale : UIDeviceProfile::current().scale);
}

inline int countPixels(const QImage &image, const std::function<bool(QColor)> &test) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (test(image.pixelColor(x, y))) ++n;
  return n;
}

inline bool isPureRed(QColor c) { return c.red() > 240 && c.green() < 15 && c.blue() < 15; }
inline bool isDark(QColor c) { return c.red() < 128 && c.green() < 128 && c.blue() < 128; }

// Leftmost and rightmost columns holding a pixel that passes (-1, -1 when none does).
inline std::pair<int, int> columnExtent(const QImage &image, const std::function<bool(QColor)> &test) {
  int left = -1, right = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (test(image.pixelColor(x, y))) {
        if (left < 0) left = x;
        right = x;
        break;
      }
  return {left, right};
}

} // namespace shell_views_test

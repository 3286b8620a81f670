#include "Library/EDCourseCoverGenerator.h"

#include "CoreGraphics/CGImageProperties.h"
#include "Device/QVDevice.h"
#include "Library/EDUtil.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "UIKit/UIGraphics.h"
#include "Views/QVGeometry.h"
#include "Views/UIColor+QVAdditions.h"
#include "Views/UIImage+QVAdditions.h"

#include <algorithm>
#include <cmath>

namespace {

// The cover's width and height (points) on this device; the tabs' strip and size follow the tab image.
CGSize coverSize() {
  if (QVDeviceIsPadIdiom()) return CGSizeMake(136, 180);
  if (QVDeviceModelIsPhone7_1()) return CGSizeMake(100, 133);
  return CGSizeMake(85, 113);
}

constexpr int kTabCount = 4;
constexpr CGFloat kTabGap = 1;
constexpr CGFloat kFirstTabDarkening = 0.2;
constexpr CGFloat kFurtherTabDarkening = 0.03;

} // namespace

std::uint32_t EDCourseCoverGenerator::binderColorForImage(const UIImagePtr &image) {
  if (!image) return kEDDefaultBinderColorHex;
  const CGSize size = image->size();
  if (size.width <= 3 || size.height <= 3) return kEDDefaultBinderColorHex;
  const std::uint32_t corner = QV::colorAtPixelX(image, 3, unsigned(size.height - 3 - 1));
  return EDUtil::colorIsOpaque(corner) ? corner : kEDDefaultBinderColorHex;
}

UIImagePtr EDCourseCoverGenerator::createCoverWithImage(const UIImagePtr &image, NSUInteger type, bool legacy,
                                                        std::uint32_t *outBinderColor) {
  const std::uint32_t binderHex = binderColorForImage(image);
  const UIColorPtr binder = QV::colorWithHexValue(binderHex);
  if (outBinderColor) *outBinderColor = binderHex;
  if (type != EDCourseCoverTypeModern) return nullptr;

  const CGSize cover = coverSize();
  const CGSize tab = ED::notebookTabSize();
  const CGFloat width = cover.width, height = cover.height;
  QVGraphicsBeginImageContextWithOptions(CGSizeMake(legacy ? width : width + tab.width, height), false, 0);
  CGContextRef context = UIGraphicsGetCurrentContext();
  if (image) image->drawInRect(CGRectMake(0, 0, width, width));
  CGContextSetFillColorWithColor(context, binder->CGColor());
  CGContextFillRect(context, CGRectMake(0, width, width, height - width));

  if (!legacy) {
    CGFloat hue = 0, saturation = 0, brightness = 0, alpha = 1;
    binder->getHue(&hue, &saturation, &brightness, &alpha);
    const CGFloat top = std::floor((height - (kTabCount * tab.height + (kTabCount - 1) * kTabGap)) / 2);
    for (int i = 0; i < kTabCount; ++i) {
      const CGFloat darker = std::max<CGFloat>(0, brightness - kFirstTabDarkening - i * kFurtherTabDarkening);
      const UIImagePtr tabImage = ED::notebookTabImageWithColor(UIColor::colorWithHue(hue, saturation, darker, alpha));
      if (tabImage) tabImage->drawAtPoint(CGPointMake(width, top + i * (tab.height + kTabGap)));
    }
  }
  UIImagePtr picture = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return picture;
}

const QVariantMap &EDCourseCoverGenerator::courseCoverStoreProperties() {
  static const QVariantMap properties{
      {kCGImagePropertyPNGDictionary, QVariantMap{{kCGImagePropertyPNGCompressionFilter, 8}}},
      {QStringLiteral("kCGImagePropertyPNGBandCount"), 2},
  };
  return properties;
}

QString EDCourseCoverGenerator::coverArtKeySuffixForType(NSUInteger type) {
  return type == EDCourseCoverTypeComposited ? QStringLiteral("-composited") : QStringLiteral("-modern");
}

#include "Controllers/Teacher/LMRPhotoUtil.h"

#include "Runtime/QVRegisteredHook.h"
#include "Shell/Categories/UIImage+EDAdditions.h"

#include "CoreGraphics/CGImage.h"

#include <QPainter>

#include <cmath>

namespace {
QVRegisteredHook<LMRPhotoUtilPtr()> &LMRPhotoUtil_maker() {
  static QVRegisteredHook<LMRPhotoUtilPtr()> hook(
      QStringLiteral("Photo flow: no media picking registered; no photo flow"));
  return hook;
}
} // namespace

LMRPhotoUtilPtr LMRPhotoUtil::make() {
  const Maker maker = LMRPhotoUtil_maker().get();
  return maker ? maker() : nullptr;
}

void LMRPhotoUtil::setMaker(Maker maker) { LMRPhotoUtil_maker().set(std::move(maker)); }

CGRect LMRPhotoUtil::squareCropRectForSize(CGSize size) {
  const CGFloat m = std::min(size.width, size.height);
  // nearbyint in the default mode: halves go to the even neighbour.
  if (size.width <= size.height) return CGRectMake(0, std::nearbyint((size.height - m) / 2), m, m);
  return CGRectMake(std::nearbyint((size.width - m) / 2), 0, m, m);
}

UIImagePtr LMRPhotoUtil::cropImageToSize(const UIImagePtr &image, CGSize size) {
  if (!image || !image->CGImage()) return nullptr;
  CGImageRef bitmap = ED::imageByNormalizingOrientation(image)->CGImage();
  // Measured in the bitmap's pixels, whatever the image's scale.
  const CGSize pixels{CGFloat(CGImageGetWidth(bitmap)), CGFloat(CGImageGetHeight(bitmap))};
  constexpr CGFloat kEpsilon = 2.220446e-16;
  if (std::abs(pixels.width - pixels.height) > kEpsilon)
    bitmap = CGImageCreateWithImageInRect(bitmap, squareCropRectForSize(pixels));
  const int width = int(size.width), height = int(size.height);
  if (std::abs(CGFloat(CGImageGetWidth(bitmap)) - size.width) > kEpsilon ||
      std::abs(CGFloat(CGImageGetHeight(bitmap)) - size.height) > kEpsilon) {
    QImage drawn(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, width, height), bitmap->qImage());
    painter.end();
    bitmap = std::make_shared<CGImage>(drawn);
  }
  return UIImage::imageWithCGImage(bitmap, 1, UIImageOrientationUp);
}

bool LMRPhotoUtil::imageExceedsSize(const UIImagePtr &image, CGSize size) {
  return image && image->size().width >= size.width && image->size().height >= size.height;
}

#include "Views/QVImageControl.h"

#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGradient.h"
#include "CoreGraphics/CGImageMask.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIColor.h"

namespace {

constexpr unsigned kQVImageControlReflectionHeight = 100;

// Images compare by identity, data by its bytes.
bool QVImageControl_sameValue(const QVariant &a, const QVariant &b) {
  if (a.metaType() != b.metaType()) return false;
  if (a.metaType() == QMetaType::fromType<UIImagePtr>()) return a.value<UIImagePtr>() == b.value<UIImagePtr>();
  return a == b;
}

UIViewPtr QVImageControl_strokeLine() {
  auto line = std::make_shared<UIView>(CGRectZero);
  line->setBackgroundColor(UIColor::colorWithWhite(1.0, 0.15));
  return line;
}

} // namespace

const UIImageViewPtr &QVImageControl::view() {
  if (!m_view) {
    m_view = std::make_shared<UIImageView>(CGRectZero);
    m_view->setBackgroundColor(UIColor::clearColor());
    m_view->setContentMode(UIViewContentModeScaleAspectFit);
    m_view->setOpaque(true);
    reflection()->setAlpha(0.14);
    m_view->addSubview(reflection());
  }
  return m_view;
}

const UIImageViewPtr &QVImageControl::reflection() {
  if (!m_reflection) {
    m_reflection = std::make_shared<UIImageView>(CGRectZero);
    m_reflection->setImage(image());
    m_reflection->setOpaque(false);
  }
  return m_reflection;
}

void QVImageControl::setValue(const QVariant &value) {
  if (QVImageControl_sameValue(value, m_value)) return;
  m_value = value;
  UIImagePtr artwork;
  if (value.metaType() == QMetaType::fromType<QByteArray>())
    artwork = UIImage::imageWithData(value.toByteArray());
  else if (value.metaType() == QMetaType::fromType<UIImagePtr>())
    artwork = value.value<UIImagePtr>();
  else
    return;
  if (!artwork) return;
  if (m_view) m_view->setImage(artwork);
  updateStroke();
  updateReflection();
}

void QVImageControl::setShowsReflection(bool shows) {
  m_showsReflection = shows;
  if (shows) {
    view()->addSubview(reflection());
    reflection()->setHidden(false);
  } else {
    reflection()->setHidden(true);
  }
}

CGRect QVImageControl::visibleImageRect() const {
  const CGSize bounds = m_view->bounds().size;
  const CGFloat W = bounds.width, H = bounds.height;
  const CGSize size = m_view->image()->size();
  const CGFloat w = size.width, h = size.height;
  if (w > h) return CGRectMake(0, (H - H * h / w) * 0.5, W, H * h / w);
  return CGRectMake((W - W * w / h) * 0.5, 0, W * w / h, H);
}

void QVImageControl::updateStroke() {
  if (!image()) return;
  if (!m_showStroke) {
    for (const UIViewPtr &line : {m_leftStroke, m_rightStroke, m_topStroke, m_bottomStroke})
      if (line) line->removeFromSuperview();
    return;
  }
  const CGRect r = visibleImageRect();
  const CGFloat x = r.origin.x, y = r.origin.y, b = r.size.width, a = r.size.height;
  const std::pair<UIViewPtr *, CGRect> lines[] = {
      {&m_leftStroke, CGRectMake(x, y, 1, a - 1)},
      {&m_rightStroke, CGRectMake(x + b - 1, y, 1, a - 1)},
      {&m_topStroke, CGRectMake(x, y, b, 1)},
      {&m_bottomStroke, CGRectMake(x, y + a - 1, b, 1)},
  };
  for (const auto &[line, frame] : lines) {
    if (!*line) *line = QVImageControl_strokeLine();
    m_view->addSubview(*line);
    (*line)->setFrame(frame);
  }
}

void QVImageControl::updateReflection() {
  if (!m_view) return;
  reflection()->setImage(reflectedImageRepresentationWithHeight(kQVImageControlReflectionHeight));
  const CGSize bounds = m_view->bounds().size;
  CGFloat top = bounds.height;
  if (const UIImagePtr artwork = image()) {
    const CGSize size = artwork->size();
    if (size.width > size.height) top = bounds.height * (size.height / size.width + 1) * 0.5;
  }
  reflection()->setFrame(CGRectMake(0, top, bounds.width, kQVImageControlReflectionHeight));
  reflection()->setNeedsDisplay();
}

UIImagePtr QVImageControl::reflectedImageRepresentationWithHeight(unsigned height) {
  if (!m_view || height == 0) return nullptr;
  const CGSize bounds = m_view->bounds().size;
  const auto width = static_cast<size_t>(std::max<CGFloat>(0, bounds.width));
  if (width == 0) return nullptr;
  const CGContextRef context = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, CGColorSpaceCreateDeviceRGB(),
                                                     kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
  if (!context) return nullptr;
  const CGFloat R = height, H = bounds.height;
  CGFloat c = H - R;
  if (const UIImagePtr artwork = image()) {
    const CGSize size = artwork->size();
    if (size.width > size.height) c = (H - R) - (H - bounds.width * size.height / size.width) * 0.5;
  }
  // The layer's space is top-down and the bitmap's bottom-up: the strip comes out mirrored.
  CGContextTranslateCTM(context, 0, -c);
  CACompositor::renderInContext(*m_view->layer(), context);
  const CGImageRef strip = CGBitmapContextCreateImage(context);
  if (!strip) return nullptr;

  // Opaque at the strip's top row, clear at its bottom.
  const CGColorSpaceRef gray = CGColorSpaceCreateDeviceGray();
  const CGContextRef maskContext = CGBitmapContextCreate(nullptr, 1, height, 8, 0, gray, kCGImageAlphaNone);
  if (!maskContext) return nullptr;
  const CGGradientRef gradient = CGGradientCreateWithColorComponents(gray, {0, 1, 1, 1}, {0, 1}, 2);
  CGContextDrawLinearGradient(maskContext, gradient, CGPointMake(0, 0), CGPointMake(0, R),
                              kCGGradientDrawsAfterEndLocation);
  const CGImageRef mask = CGBitmapContextCreateImage(maskContext);
  const CGImageRef masked = CGImageCreateWithMask(strip, mask);
  return masked ? UIImage::imageWithCGImage(masked, 1) : nullptr;
}

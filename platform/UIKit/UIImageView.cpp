#include "UIImageView.h"

#include "UIGraphics.h"

#include <QPainter>

#include <deque>

namespace {

// A nine-part image drawn at a size. The last few drawn are kept: views showing the same picture
// with the same caps at the same size (a shelf's badges, each its own resizable copy) share one.
UIImagePtr drawnNineParts(const UIImagePtr &image, const CGSize &size) {
  struct Drawn {
    std::weak_ptr<const CGImage> picture;
    CGFloat scale;
    UIImageOrientation orientation;
    UIEdgeInsets caps;
    UIImageResizingMode mode;
    CGSize size;
    UIImagePtr drawn;
    bool draws(const UIImage &i, const CGSize &s) const {
      return s == size && i.scale() == scale && i.imageOrientation() == orientation && i.capInsets() == caps &&
             i.resizingMode() == mode && picture.lock() == i.CGImage();
    }
  };
  constexpr std::size_t kKept = 8;
  // Per thread, as the drawing context is.
  thread_local std::deque<Drawn> kept;
  for (const Drawn &d : kept)
    if (d.draws(*image, size)) return d.drawn;
  UIGraphicsBeginImageContextWithOptions(size, false, image->scale());
  image->drawInRect({CGPointZero, size});
  UIImagePtr drawn = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  if (!drawn) return nullptr;
  kept.push_front({image->CGImage(), image->scale(), image->imageOrientation(), image->capInsets(),
                   image->resizingMode(), size, drawn});
  if (kept.size() > kKept) kept.pop_back();
  return drawn;
}

} // namespace

UIImageView::UIImageView(const CGRect &frame) : UIView(frame) { setUserInteractionEnabled(false); }

UIImageView::UIImageView(const UIImagePtr &image, const UIImagePtr &highlightedImage)
    : UIView(image ? CGRect{CGPointZero, image->size()} : CGRectZero), m_image(image),
      m_highlightedImage(highlightedImage) {
  setUserInteractionEnabled(false);
}

void UIImageView::setImage(const UIImagePtr &image) {
  if (image == m_image) return;
  m_image = image;
  updateContents();
  if (m_imageObserver) m_imageObserver();
}

void UIImageView::setHighlightedImage(const UIImagePtr &image) {
  if (image == m_highlightedImage) return;
  m_highlightedImage = image;
  updateContents();
}

void UIImageView::setHighlighted(bool highlighted) {
  if (highlighted == m_highlighted) return;
  m_highlighted = highlighted;
  updateContents();
}

void UIImageView::setRendersAutomaticAsTemplate(bool templated) {
  if (templated == m_automaticAsTemplate) return;
  m_automaticAsTemplate = templated;
  updateContents();
}

UIImagePtr UIImageView::currentImage() const {
  return m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
}

CGSize UIImageView::sizeThatFits(const CGSize &) const {
  const UIImagePtr image = currentImage();
  return image ? image->size() : CGSizeZero;
}

CGSize UIImageView::intrinsicContentSize() const {
  const UIImagePtr image = currentImage();
  return image ? image->size() : CGSize{UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
}

namespace {

// A template's picture carries the tint it was made in and the picture it was made from, so that
// a view moved under a parent of the same tint keeps it rather than tinting it again.
const QString kUIImageViewTintKey = QStringLiteral("lumora.tint");

QString UIImageView_tintMark(const UIImage &image, const UIColorPtr &color) {
  const QRgba64 tint = (color ? color->toQColor() : QColor(Qt::black)).rgba64();
  return QStringLiteral("%1/%2/%3")
      .arg(image.CGImage()->qImage().cacheKey())
      .arg(int(image.imageOrientation()))
      .arg(quint64(tint));
}

} // namespace

void UIImageView::tintColorDidChange() {
  const UIImagePtr image = currentImage();
  if (!image || !drawsAsTemplate(*image)) return;
  const CGImageRef shown = layer()->contents();
  // A nine-part picture is drawn again at its size; only a plain one is told by its source.
  if (shown && image->capInsets() == UIEdgeInsetsZero && image->CGImage() &&
      shown->qImage().text(kUIImageViewTintKey) == UIImageView_tintMark(*image, tintColor()))
    return;
  updateContents();
}

void UIImageView::layoutSubviews() {
  // A cap-inset image is drawn at the view's size; it is drawn again when that changes.
  const UIImagePtr image = currentImage();
  if (image && image->capInsets() != UIEdgeInsetsZero && bounds().size != m_renderedSize) updateContents();
}

bool UIImageView::drawsAsTemplate(const UIImage &image) const {
  return image.renderingMode() == UIImageRenderingModeAlwaysTemplate ||
         (m_automaticAsTemplate && image.renderingMode() == UIImageRenderingModeAutomatic);
}

QImage UIImageView::templatePixels(const UIImage &image, const UIColorPtr &color) {
  const QImage source = image.uprightImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(color ? color->toQColor() : QColor(Qt::black));
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  p.drawImage(0, 0, source);
  return out;
}

CALayerPtr UIImageView::makeLayer() const {
  CALayerPtr l = UIView::makeLayer();
  applyContents(*l);
  // The frame is not placed yet: a cap-inset image is drawn at the first layout.
  l->setNeedsLayout();
  return l;
}

void UIImageView::applyContents(CALayer &layer) const {
  const UIImagePtr image = currentImage();
  CALayer *l = &layer;
  m_renderedSize = CGSizeZero;
  if (!image || !image->CGImage()) {
    l->setContents(nullptr);
    return;
  }
  const bool templated = drawsAsTemplate(*image);
  if (image->capInsets() != UIEdgeInsetsZero) {
    // Nine parts: drawn at the view's size, then shown as it is.
    const CGSize size = l->bounds().size;
    m_renderedSize = size;
    if (size.width <= 0 || size.height <= 0) {
      l->setContents(nullptr);
      return;
    }
    const UIImagePtr drawn = drawnNineParts(image, size);
    if (!drawn) {
      l->setContents(nullptr);
      return;
    }
    const QImage pixels = templated ? templatePixels(*drawn, tintColor()) : drawn->uprightImage();
    l->setContentsScale(image->scale());
    l->setContents(std::make_shared<CGImage>(pixels));
    return;
  }
  l->setContentsScale(image->scale());
  if (templated) {
    QImage pixels = templatePixels(*image, tintColor());
    pixels.setText(kUIImageViewTintKey, UIImageView_tintMark(*image, tintColor()));
    l->setContents(std::make_shared<CGImage>(pixels));
  } else if (image->imageOrientation() == UIImageOrientationUp)
    l->setContents(image->CGImage());
  else
    l->setContents(std::make_shared<CGImage>(image->uprightImage()));
}

QString UIImageView::ownAccessibilityLabel() const {
  if (const auto &label = accessibilitySettings().label) return *label;
  const UIImagePtr shown = image();
  return shown ? shown->accessibilityLabel() : QString();
}

UIAccessibilityTraits UIImageView::ownAccessibilityTraits() const {
  return accessibilitySettings().traits.value_or(UIAccessibilityTraitImage);
}

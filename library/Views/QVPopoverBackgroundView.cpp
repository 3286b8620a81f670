#include "Views/QVPopoverBackgroundView.h"

#include "Views/QVPopoverView.h"
#include "Views/UIImage+QVAdditions.h"

#include "Themes/QVTheme.h"

#include <algorithm>

using QV::kPopoverArrowHalf;
using QV::kPopoverEndRoom;

namespace {

// The part shown left to right. Its stretch column is the unmirrored part's, mirrored with the
// picture, so the arrow (now on the left) is never the column that stretches.
UIImagePtr mirroredStretchable(const UIImagePtr &part, NSInteger leftCap, NSInteger topCap) {
  if (!part) return nullptr;
  const auto mirrored = UIImage::imageWithCGImage(part->CGImage(), part->scale(), UIImageOrientationUpMirrored);
  const CGSize s = mirrored->size();
  const CGFloat bottom = std::max<CGFloat>(0, s.height - topCap - 1);
  const CGFloat right = std::max<CGFloat>(0, s.width - leftCap - 1);
  return mirrored->resizableImageWithCapInsets(UIEdgeInsetsMake(topCap, right, bottom, leftCap),
                                               UIImageResizingModeStretch);
}

} // namespace

QVPopoverBackgroundView::QVPopoverBackgroundView(const CGRect &frame)
    : UIPopoverBackgroundView(frame), m_backgroundSliceNoArrow(std::make_shared<UIImageView>(CGRectZero)),
      m_backgroundSliceArrow(std::make_shared<UIImageView>(CGRectZero)) {}

void QVPopoverBackgroundView::setTheme(const std::shared_ptr<QVTheme> &theme) {
  if (theme == m_theme) return;
  m_theme = theme;
  m_templateName = theme ? theme->popoverTemplateName() : QString();
}

void QVPopoverBackgroundView::setArrowOffset(CGFloat offset) {
  UIPopoverBackgroundView::setArrowOffset(offset);
  setNeedsLayout();
}

void QVPopoverBackgroundView::setArrowDirection(UIPopoverArrowDirection direction) {
  UIPopoverBackgroundView::setArrowDirection(direction);
  setNeedsLayout();
}

QString QVPopoverBackgroundView::backgroundImageName() const {
  const NSUInteger direction = arrowDirection();
  QString word = QStringLiteral("Up"), suffix;
  if (direction == UIPopoverArrowDirectionLeft || direction == UIPopoverArrowDirectionRight) {
    word = QStringLiteral("Side");
  } else {
    if (direction == UIPopoverArrowDirectionDown) word = QStringLiteral("Down");
    if (direction == UIPopoverArrowDirectionUp || direction == UIPopoverArrowDirectionDown) {
      const CGFloat ax = arrowOffset() + CGRectGetMidX(bounds());
      if (ax + kPopoverArrowHalf < kPopoverEndRoom || ax - kPopoverArrowHalf > bounds().size.width - kPopoverEndRoom)
        suffix = QStringLiteral("Right");
    }
  }
  return QStringLiteral("UIPopoverView%1BackgroundArrow%2%3").arg(m_templateName, word, suffix);
}

void QVPopoverBackgroundView::layoutSubviews() {
  UIPopoverBackgroundView::layoutSubviews();
  // A view cannot take subviews while it is being made: the slices join on the first layout, the
  // arrow slice below.
  if (!m_backgroundSliceArrow->superview()) {
    insertSubviewAtIndex(m_backgroundSliceArrow, 0);
    insertSubviewAboveSubview(m_backgroundSliceNoArrow, m_backgroundSliceArrow);
  }
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  const NSUInteger direction = arrowDirection();
  const bool vertical = direction == UIPopoverArrowDirectionUp || direction == UIPopoverArrowDirectionDown;
  const bool side = direction == UIPopoverArrowDirectionLeft || direction == UIPopoverArrowDirectionRight;
  const CGFloat ax = arrowOffset() + CGRectGetMidX(bounds());
  const QString name = backgroundImageName();
  if (name != m_lastBackgroundImageName) {
    m_lastBackgroundImageName = name;
    const UIImagePtr image = UIImage::imageNamed(name);
    const CGFloat iw = image ? image->size().width : 0, ih = image ? image->size().height : 0;
    if (vertical) {
      const bool atEnd = (ax - kPopoverArrowHalf) > (W - kPopoverEndRoom);
      const CGFloat start = atEnd ? 9 : 10;
      const NSInteger top = direction == UIPopoverArrowDirectionUp ? 42 : 25;
      const auto noArrow = QV::imageWithCropRect(image, CGRectMake(0, 0, 10, ih));
      const auto arrow = QV::imageWithCropRect(image, CGRectMake(start, 0, iw - start, ih));
      m_backgroundSliceNoArrow->setImage(noArrow ? noArrow->stretchableImageWithLeftCapWidth(9, top) : nullptr);
      m_backgroundSliceArrow->setImage(arrow ? arrow->stretchableImageWithLeftCapWidth(atEnd ? 1 : 37, top) : nullptr);
    } else if (side) {
      // The part above the division keeps one row more, so it has a row to stretch.
      const auto upper = QV::imageWithCropRect(image, CGRectMake(0, 0, iw, 26));
      const auto lower = QV::imageWithCropRect(image, CGRectMake(0, 25, iw, ih - 25));
      if (direction == UIPopoverArrowDirectionLeft) {
        m_backgroundSliceNoArrow->setImage(mirroredStretchable(upper, 8, 25));
        m_backgroundSliceArrow->setImage(mirroredStretchable(lower, 8, 37));
      } else {
        m_backgroundSliceNoArrow->setImage(upper ? upper->stretchableImageWithLeftCapWidth(8, 25) : nullptr);
        m_backgroundSliceArrow->setImage(lower ? lower->stretchableImageWithLeftCapWidth(8, 37) : nullptr);
      }
    }
  }
  if (vertical) {
    const CGFloat split = std::min(ax - kPopoverArrowHalf, W - kPopoverEndRoom);
    m_backgroundSliceNoArrow->setFrame(CGRectMake(0, 0, split, H));
    m_backgroundSliceArrow->setFrame(CGRectMake(split, 0, W - split, H));
  } else if (side) {
    const CGFloat ay = arrowOffset() + CGRectGetMidY(bounds());
    const CGFloat split = std::min(ay - kPopoverArrowHalf, H - kPopoverEndRoom);
    m_backgroundSliceNoArrow->setFrame(CGRectMake(0, 0, W, split));
    m_backgroundSliceArrow->setFrame(CGRectMake(0, split, W, H - split));
  }
}

CGPathRef QVPopoverBackgroundView::qvk_shadowPathForRect(const CGRect &rect, NSUInteger arrowDirection) {
  return QV::popoverShadowPathForRect(rect, arrowDirection);
}

void QVPopoverBackgroundView::qvk_updateShadow() {
  const CALayerPtr &l = layer();
  l->setShadowPath(qvk_shadowPath());
  l->setShadowOpacity(1.0f);
  l->setShadowRadius(23);
  l->setShadowOffset(CGSizeMake(0, 6));
}

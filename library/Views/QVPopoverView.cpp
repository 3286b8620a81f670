#include "Views/QVPopoverView.h"

#include "Views/UIImage+QVAdditions.h"

#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CATransaction.h"
#include "QuartzCore/CATransition.h"

#include <algorithm>
#include <cmath>

using QV::kPopoverArrowHalf;
using QV::kPopoverEndRoom;

CGPathRef QV::popoverShadowPathForRect(const CGRect &rect, NSUInteger arrowDirection) {
  CGFloat top = 6, bottom = 0, side = 0;
  const CGFloat arrow = QVPopoverView::arrowHeight();
  if (arrowDirection == UIPopoverArrowDirectionUp)
    top += arrow;
  else if (arrowDirection == UIPopoverArrowDirectionDown)
    bottom = arrow;
  else if (arrowDirection == UIPopoverArrowDirectionLeft || arrowDirection == UIPopoverArrowDirectionRight)
    side = arrow;
  const CGRect outline = CGRectMake(rect.origin.x + 2, rect.origin.y + top + 2, rect.size.width - side - 4,
                                    rect.size.height - top - bottom - 4);
  return CGPathCreateWithRoundedRect(outline, 8, 8, nullptr);
}

QVPopoverView::QVPopoverView(const CGRect &frame) : UIView(frame) {}

void QVPopoverView::setContentView(const UIViewPtr &view) {
  if (view == m_contentView) return;
  if (m_contentView) m_contentView->removeFromSuperview();
  m_contentView = view;
  if (!view) return;
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(view);
}

void QVPopoverView::setArrowX(CGFloat x) {
  if (x == m_arrowX) return;
  m_arrowX = x;
  setNeedsLayout();
}

void QVPopoverView::setArrowDirection(NSUInteger direction) {
  if (direction == m_arrowDirection) return;
  m_arrowDirection = direction;
  setNeedsLayout();
}

void QVPopoverView::setArrowHiddenAnimated(bool hidden, bool) {
  if (hidden == m_arrowHidden) return;
  m_arrowHidden = hidden;
  m_lastBackgroundImageName.clear();
  layer()->addAnimationForKey(CATransition::animation(), kCATransition);
  setNeedsLayout();
}

QString QVPopoverView::backgroundImageName() const {
  if (m_templateName.isNull()) return {};
  QString word = QStringLiteral("Up");
  if (m_arrowDirection == UIPopoverArrowDirectionDown)
    word = QStringLiteral("Down");
  else if (m_arrowDirection == UIPopoverArrowDirectionLeft || m_arrowDirection == UIPopoverArrowDirectionRight)
    word = QStringLiteral("Side");
  const bool nearEnd = m_arrowX + kPopoverArrowHalf < kPopoverEndRoom ||
                       m_arrowX - kPopoverArrowHalf > bounds().size.width - kPopoverEndRoom;
  return QStringLiteral("UIPopoverView%1BackgroundArrow%2%3")
      .arg(m_templateName, word, nearEnd ? QStringLiteral("Right") : QString());
}

void QVPopoverView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  const QString name = backgroundImageName();
  // Slicing only when the picture changes; a plain relayout just moves the frames.
  if (name != m_lastBackgroundImageName) {
    m_lastBackgroundImageName = name;
    const UIImagePtr image = name.isEmpty() ? nullptr : UIImage::imageNamed(name);
    UIImagePtr left, right;
    if (image) {
      const CGFloat iw = image->size().width, ih = image->size().height;
      const NSInteger top = m_arrowDirection == UIPopoverArrowDirectionDown ? 24 : 42;
      if (const auto cut = QV::imageWithCropRect(image, CGRectMake(0, 0, 10, ih)))
        left = cut->stretchableImageWithLeftCapWidth(9, top);
      bool atEnd = (m_arrowX - kPopoverArrowHalf) > (W - kPopoverEndRoom);
      CGFloat start = atEnd ? 9 : 10;
      if (m_arrowHidden) {
        start += 37;
        atEnd = true;
      }
      if (const auto cut = QV::imageWithCropRect(image, CGRectMake(start, 0, iw - start, ih)))
        right = cut->stretchableImageWithLeftCapWidth(atEnd ? 1 : 37, top);
    }
    if (image) {
      for (UIImageViewPtr *slice : {&m_backgroundSliceLeft, &m_backgroundSliceRight}) {
        if (*slice) continue;
        *slice = std::make_shared<UIImageView>();
        (*slice)->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
        addSubview(*slice);
      }
    }
    if (m_backgroundSliceLeft) m_backgroundSliceLeft->setImage(left);
    if (m_backgroundSliceRight) m_backgroundSliceRight->setImage(right);
  }
  const CGFloat split = std::min(m_arrowX - kPopoverArrowHalf, W - kPopoverEndRoom);
  if (m_backgroundSliceLeft) m_backgroundSliceLeft->setFrame(CGRectMake(0, 0, split, H));
  if (m_backgroundSliceRight) m_backgroundSliceRight->setFrame(CGRectMake(split, 0, W - split, H));
  if (m_contentView) {
    const CGFloat P = m_internalPadding + m_borderWidth;
    const CGFloat arrow = arrowHeight();
    m_contentView->setFrame(
        CGRectMake(P, m_arrowDirection == UIPopoverArrowDirectionUp ? P + arrow : P, W - 2 * P, H - (2 * P + arrow)));
    bringSubviewToFront(m_contentView);
  }
  _updateShadow();
}

CGPathRef QVPopoverView::_shadowPathForRect(const CGRect &rect, NSUInteger arrowDirection) {
  return QV::popoverShadowPathForRect(rect, arrowDirection);
}

void QVPopoverView::_updateShadow() {
  const CALayerPtr &l = layer();
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  auto animation = CABasicAnimation::animationWithKeyPath(QStringLiteral("shadowPath"));
  animation->setFromValue(QVariant::fromValue(l->shadowPath()));
  animation->setDuration(0.2);
  const CGPathRef path = _shadowPath();
  l->addAnimationForKey(animation, QStringLiteral("animateShadowPath"));
  l->setShadowPath(path);
  CATransaction::commit();
  l->setShadowOpacity(1.0f);
  l->setShadowRadius(23);
  l->setShadowOffset(CGSizeMake(0, 6));
}

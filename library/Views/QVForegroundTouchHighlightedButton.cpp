#include "Views/QVForegroundTouchHighlightedButton.h"

QVForegroundTouchHighlightedButton::QVForegroundTouchHighlightedButton(const CGRect &frame)
    : UIButton(UIButtonTypeCustom, frame) {}

const UIImageViewPtr &QVForegroundTouchHighlightedButton::foregroundTouch() {
  if (!m_foregroundTouch) {
    m_foregroundTouch = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("QVButtonPressedIndicator")));
    m_foregroundTouch->setUserInteractionEnabled(false);
    m_foregroundTouch->setOpaque(false);
    m_foregroundTouch->setAlpha(0);
    addSubview(m_foregroundTouch);
  }
  return m_foregroundTouch;
}

void QVForegroundTouchHighlightedButton::layoutSubviews() {
  UIButton::layoutSubviews();
  bringSubviewToFront(foregroundTouch());
  const CGRect content = contentRectForBounds(bounds());
  const CGRect target = imageForState(UIControlStateHighlighted) ? imageRectForContentRect(content) : content;
  m_foregroundTouch->setCenter(CGPointMake(CGRectGetMidX(target), CGRectGetMidY(target)));
}

void QVForegroundTouchHighlightedButton::setHighlighted(bool highlighted) {
  UIButton::setHighlighted(highlighted);
  if (highlighted) {
    foregroundTouch()->setAlpha(1);
    return;
  }
  const std::weak_ptr<UIImageView> indicator = foregroundTouch();
  UIView::animateWithDuration(kFadeDuration, [indicator] {
    if (const auto view = indicator.lock()) view->setAlpha(0);
  });
}

#include "Views/QVNowPlayingButton.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "Views/QVGeometry.h"

#include <algorithm>
#include <cmath>

QVNowPlayingContentLabel::QVNowPlayingContentLabel(const CGRect &frame) : UILabel(frame) {}

std::shared_ptr<QVNowPlayingContentLabel> QVNowPlayingContentLabel::make() {
  auto label = std::make_shared<QVNowPlayingContentLabel>();
  label->setExclusiveTouch(true);
  label->setText(NSLocalizedString(QStringLiteral("Now Playing")));
  label->setTextAlignment(NSTextAlignmentRight);
  label->setNumberOfLines(1);
  label->update();
  return label;
}

void QVNowPlayingContentLabel::setHighlighted(bool highlighted) {
  if (highlighted == m_highlighted) return;
  m_highlighted = highlighted;
  update();
}

void QVNowPlayingContentLabel::tintColorDidChange() {
  UILabel::tintColorDidChange();
  update();
}

void QVNowPlayingContentLabel::update() {
  const UIColorPtr tint = tintColor();
  setTextColor(tint ? tint->colorWithAlphaComponent(m_highlighted ? 0.2 : 1.0) : nullptr);
  setNeedsLayout();
  setNeedsDisplay();
}

void QVNowPlayingContentLabel::layoutSubviews() {
  UILabel::layoutSubviews();
  const QString key = QStringLiteral("NOW_PLAYING_FONT_SIZE");
  const QString localized = NSLocalizedString(key);
  const int n = localized == key ? 12 : localized.toInt();
  setFont(UIFont::systemFontOfSize(n));
  // Too long for the label: bold and a point smaller, once.
  const CGSize needed = UILabel::sizeThatFits(CGSizeMake(CGFLOAT_MAX, bounds().size.height));
  if (needed.width > bounds().size.width) setFont(UIFont::boldSystemFontOfSize(n - 1));
}

QVNowPlayingButton::QVNowPlayingButton(const CGRect &frame) : UIButton(UIButtonTypeSystem, frame) {}

void QVNowPlayingButton::addContent() const {
  if (m_chevron || weak_from_this().expired()) return;
  auto self = std::const_pointer_cast<QVNowPlayingButton>(
      std::static_pointer_cast<const QVNowPlayingButton>(shared_from_this()));
  UIView::performWithoutAnimation([&] {
    const UIImagePtr chevron = UIImage::imageNamed(QStringLiteral("QVNowPlayingForwardChevron"));
    self->m_chevron = std::make_shared<UIImageView>(
        chevron ? chevron->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr);
    self->addSubview(self->m_chevron);
    self->m_contentView = QVNowPlayingContentLabel::make();
    self->m_contentView->setUserInteractionEnabled(false);
    self->m_contentView->setBackgroundColor(UIColor::clearColor());
    self->addSubview(self->m_contentView);
  });
}

const UIImageViewPtr &QVNowPlayingButton::chevron() const {
  addContent();
  return m_chevron;
}

const std::shared_ptr<QVNowPlayingContentLabel> &QVNowPlayingButton::contentView() const {
  addContent();
  return m_contentView;
}

void QVNowPlayingButton::willMoveToSuperview(const UIViewPtr &superview) {
  UIButton::willMoveToSuperview(superview);
  addContent();
}

CGSize QVNowPlayingButton::sizeThatFits(const CGSize &size) const {
  CGSize fitted = UIButton::sizeThatFits(size);
  fitted.width = std::max<CGFloat>(fitted.width, 60);
  // The text is not the button's title, so the button alone would fit it in no height.
  fitted.height = std::max<CGFloat>(fitted.height, 30);
  return fitted;
}

void QVNowPlayingButton::layoutSubviews() {
  UIButton::layoutSubviews();
  addContent();
  if (!m_chevron) return;
  const CGRect b = bounds();
  CGRect chevron = m_chevron->frame();
  chevron.origin.x = b.size.width - chevron.size.width;
  m_chevron->setFrame(QVRectCenteredVerticallyInRect(chevron, b, 0));
  const CGRect content = CGRectMake(b.origin.x, b.origin.y + m_top, b.size.width - (chevron.size.width + 5),
                                    b.size.height - (m_top + m_bottom));
  m_contentView->setFrame(QVRectCenteredVerticallyInRect(content, b, 0));
}

void QVNowPlayingButton::setHighlighted(bool highlighted) {
  UIButton::setHighlighted(highlighted);
  if (m_chevron) m_chevron->setAlpha(highlighted ? 0.2 : 1.0);
  if (m_contentView) m_contentView->setHighlighted(highlighted);
}

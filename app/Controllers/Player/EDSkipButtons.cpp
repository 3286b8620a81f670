#include "Controllers/Player/EDSkipButtons.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDSkipButton, {"_timeInterval", [](const EDSkipButton &o) { return o.timeInterval(); }});

EDSkipButton::EDSkipButton(const CGRect &frame) : UIButton(frame) {}

void EDSkipButton::initCommon(const QString &image, const QString &selectedImage, CGFloat topInset) {
  setTimeInterval(15);
  setImageEdgeInsets(UIEdgeInsetsMake(topInset, 0, 2, 0));
  setImageForState(UIImage::imageNamed(image), UIControlStateNormal);
  setImageForState(UIImage::imageNamed(selectedImage), UIControlStateHighlighted);
  EDSkipButton::setEnabled(false);
}

void EDSkipButton::setTimeInterval(double seconds) {
  if (std::fabs(seconds) == std::fabs(m_timeInterval)) return;
  m_timeInterval = seconds;
  if (m_innerLabel) return;
  m_innerLabel = std::make_shared<UILabel>(buttonContentFrame());
  m_innerLabel->setFont(UIFont::boldSystemFontOfSize(10));
  m_innerLabel->setTextColor(UIColor::blackColor());
  m_innerLabel->setBackgroundColor(nullptr);
  m_innerLabel->setOpaque(false);
  m_innerLabel->setTextAlignment(NSTextAlignmentCenter);
  m_innerLabel->setAlpha(isEnabled() ? 1.0 : 0.45);
  m_innerLabel->setText(QString::number(static_cast<long long>(seconds)));
  addSubview(m_innerLabel);
}

void EDSkipButton::setEnabled(bool enabled) {
  if (enabled == isEnabled()) return;
  UIButton::setEnabled(enabled);
  if (m_innerLabel) m_innerLabel->setAlpha(enabled ? 1.0 : 0.45);
}

void EDSkipButton::layoutSubviews() {
  UIButton::layoutSubviews();
  if (!m_innerLabel) return;
  // Over the artwork, which the button's own layout may have added after the label.
  bringSubviewToFront(m_innerLabel);
  m_innerLabel->setFrame(buttonContentFrame());
  m_innerLabel->setTextColor(isHighlighted() ? UIColor::whiteColor() : UIColor::blackColor());
}

CGRect EDSkipButton::buttonContentFrame() const {
  const CGRect b = bounds();
  return CGRectMake(std::trunc((b.size.width - 29) * 0.5), std::trunc((b.size.height - 35) * 0.5) + 1, 29, 35);
}

std::shared_ptr<EDSkipBackButton> EDSkipBackButton::make(const CGRect &frame) {
  auto button = std::make_shared<EDSkipBackButton>(frame);
  button->initCommon(QStringLiteral("skip_back"), QStringLiteral("skip_back_selected"), 1);
  return button;
}

std::shared_ptr<EDSkipForwardButton> EDSkipForwardButton::make(const CGRect &frame) {
  auto button = std::make_shared<EDSkipForwardButton>(frame);
  button->initCommon(QStringLiteral("skip_forward"), QStringLiteral("skip_forward_selected"), 2);
  return button;
}

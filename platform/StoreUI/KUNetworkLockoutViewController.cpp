#include "StoreUI/KUNetworkLockoutViewController.h"

#include "StoreUI/KUGradient.h"

#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"

KUNetworkLockoutViewController::KUNetworkLockoutViewController(QString title, QString message)
    : m_title(std::move(title)), m_message(std::move(message)) {}

void KUNetworkLockoutViewController::loadView() {
  auto background = std::make_shared<KUGradient>(CGRectMake(0, 0, 320, 480));
  background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_titleLabel = std::make_shared<UILabel>();
  m_titleLabel->setFont(UIFont::boldSystemFontOfSize(18));
  m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
  m_titleLabel->setTextColor(UIColor::colorWithWhite(0.3, 1));
  m_titleLabel->setText(m_title);
  m_messageLabel = std::make_shared<UILabel>();
  m_messageLabel->setFont(UIFont::systemFontOfSize(14));
  m_messageLabel->setTextAlignment(NSTextAlignmentCenter);
  m_messageLabel->setTextColor(UIColor::colorWithWhite(0.45, 1));
  m_messageLabel->setNumberOfLines(0);
  m_messageLabel->setText(m_message);
  background->addSubview(m_titleLabel);
  background->addSubview(m_messageLabel);
  setView(background);
}

void KUNetworkLockoutViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const CGRect b = view()->bounds();
  const CGFloat width = std::max<CGFloat>(0, b.size.width - 40);
  const CGSize title = m_titleLabel->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX));
  const CGSize message = m_messageLabel->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX));
  const CGFloat top = std::floor((b.size.height - title.height - 8 - message.height) / 2);
  m_titleLabel->setFrame(CGRectMake(20, top, width, title.height));
  m_messageLabel->setFrame(CGRectMake(20, top + title.height + 8, width, message.height));
}

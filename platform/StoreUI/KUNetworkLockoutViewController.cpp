#include "StoreUI/KUNetworkLockoutViewController.h"

#include "StoreUI/KUGradient.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"

void KUNetworkLockoutViewController::setLocalizationBundle(const NSBundlePtr &bundle) {
  m_bundle = bundle;
  updateLabels();
}

void KUNetworkLockoutViewController::setOffline(bool offline) {
  m_offline = offline;
  updateLabels();
}

void KUNetworkLockoutViewController::setMessage(const QString &message) {
  m_message = message;
  updateLabels();
}

QString KUNetworkLockoutViewController::lockoutTitle() const {
  const QString key = m_offline ? KUNetworkLockoutOfflineTitleKey : KUNetworkLockoutFailedTitleKey;
  const QString fallback = m_offline ? QStringLiteral("Cannot Connect to Store") : QStringLiteral("Cannot Open Page");
  return m_bundle ? NSBundleLocalizedStringForKey(*m_bundle, key, fallback, KUNetworkLockoutStringsTable) : fallback;
}

void KUNetworkLockoutViewController::updateLabels() {
  if (!m_titleLabel) return;
  m_titleLabel->setText(lockoutTitle());
  m_messageLabel->setText(m_message);
  view()->setNeedsLayout();
}

void KUNetworkLockoutViewController::loadView() {
  auto background = std::make_shared<KUGradient>(CGRectMake(0, 0, 320, 480));
  background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_titleLabel = std::make_shared<UILabel>();
  m_titleLabel->setFont(UIFont::boldSystemFontOfSize(18));
  m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
  m_titleLabel->setTextColor(UIColor::colorWithWhite(0.3, 1));
  m_titleLabel->setNumberOfLines(0);
  m_messageLabel = std::make_shared<UILabel>();
  m_messageLabel->setFont(UIFont::systemFontOfSize(14));
  m_messageLabel->setTextAlignment(NSTextAlignmentCenter);
  m_messageLabel->setTextColor(UIColor::colorWithWhite(0.45, 1));
  m_messageLabel->setNumberOfLines(0);
  background->addSubview(m_titleLabel);
  background->addSubview(m_messageLabel);
  setView(background);
  updateLabels();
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

#include "StoreUI/KUPlaceholderViewController.h"

#include "StoreUI/KUGradient.h"

#include "UIKit/UIActivityIndicatorView.h"

#include <cmath>

void KUPlaceholderViewController::loadView() {
  m_gradient = std::make_shared<KUGradient>(CGRectMake(0, 0, 320, 480));
  m_gradient->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  if (m_gradientColor) m_gradient->setColors(m_gradientColor, m_gradientColor);
  m_spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  m_gradient->addSubview(m_spinner);
  m_spinner->startAnimating();
  setView(m_gradient);
}

void KUPlaceholderViewController::setDefaultBackgroundGradientColor(const UIColorPtr &color) {
  m_gradientColor = color;
  if (m_gradient && color) m_gradient->setColors(color, color);
}

void KUPlaceholderViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const CGRect b = view()->bounds();
  const CGSize s = m_spinner->frame().size;
  m_spinner->setFrame(
      CGRectMake(std::floor((b.size.width - s.width) / 2), std::floor((b.size.height - s.height) / 2), s.width, s.height));
}

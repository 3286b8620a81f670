#include "Shell/Root/EDDummyPageFlipViewController.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIView.h"

#include <algorithm>

void EDDummyPageFlipViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::clearColor());
  m_backgroundView = std::make_shared<UIView>(CGRectZero);
  m_backgroundView->setBackgroundColor(UIColor::whiteColor());
  view()->addSubview(m_backgroundView);
}

void EDDummyPageFlipViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  // What CGRectDivide leaves from the left edge: the strip takes at most the whole width.
  CGRect remainder = view()->bounds();
  const CGFloat strip = std::clamp<CGFloat>(kLeftStripWidth, 0, std::max<CGFloat>(0, remainder.size.width));
  remainder.origin.x += strip;
  remainder.size.width -= strip;
  m_backgroundView->setFrame(remainder);
}

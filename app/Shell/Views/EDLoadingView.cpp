#include "EDLoadingView.h"

#include "Shell/Categories/UIView+EDAdditions.h"
#include "Views/UIColor+QVAdditions.h"

#include <algorithm>
#include <cmath>

EDLoadingViewPtr EDLoadingView::viewWithFrame(const CGRect &frame) {
  auto view = std::make_shared<EDLoadingView>(frame);
  view->setBackgroundColor(UIColor::colorWithWhite(1, 0.7));
  return view;
}

const UIViewPtr &EDLoadingView::wrapperView() {
  if (!m_wrapperView) {
    m_wrapperView = std::make_shared<UIView>();
    addSubview(m_wrapperView);
  }
  return m_wrapperView;
}

const UIActivityIndicatorViewPtr &EDLoadingView::spinner() {
  if (!m_spinner) {
    m_spinner = std::make_shared<UIActivityIndicatorView>();
    m_spinner->setColor(QV::colorWithHexValue(0x4D4D4D));
    m_spinner->startAnimating();
    wrapperView()->addSubview(m_spinner);
  }
  return m_spinner;
}

const UILabelPtr &EDLoadingView::loadingText() {
  if (!m_loadingText) {
    m_loadingText = std::make_shared<UILabel>();
    m_loadingText->setFont(UIFont::boldSystemFontOfSize(17));
    wrapperView()->addSubview(m_loadingText);
  }
  return m_loadingText;
}

void EDLoadingView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat side = m_headerSpinner ? 22 : 44;
  const auto &indicator = spinner();
  const auto &text = loadingText();
  if (m_headerSpinner) {
    indicator->setActivityIndicatorViewStyle(UIActivityIndicatorViewStyleGray);
    text->setFont(UIFont::boldSystemFontOfSize(16));
  } else {
    indicator->setActivityIndicatorViewStyle(UIActivityIndicatorViewStyleWhiteLarge);
    indicator->setColor(UIColor::darkGrayColor());
    text->setFont(UIFont::boldSystemFontOfSize(18));
  }
  indicator->setFrame(CGRectIntegral(CGRectMake(0, 0, side, side)));

  text->sizeToFit();
  CGRect textFrame = ED::verticallyCenteredFrameForChildFrame(indicator, text->frame());
  textFrame.origin.x = CGRectGetMaxX(indicator->frame()) + 3;
  text->setFrame(CGRectIntegral(textFrame));

  // As wide as the wider of the two, not both: the text may reach past the wrapper's right edge.
  const auto &wrapper = wrapperView();
  const CGFloat previousHeight = wrapper->frame().size.height;
  CGRect frame;
  frame.size.height = std::max(text->frame().size.height, indicator->frame().size.height);
  frame.size.width = std::max(text->frame().size.width, indicator->frame().size.width);
  frame = ED::horizontallyCenteredFrameForChildFrame(std::static_pointer_cast<UIView>(shared_from_this()), frame);
  frame.origin.y = m_headerSpinner ? 12 : (bounds().size.height - previousHeight) / 2 - side / 2;
  wrapper->setFrame(CGRectIntegral(frame));
}

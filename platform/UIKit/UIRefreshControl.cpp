#include "UIRefreshControl.h"

#include "UIActivityIndicatorView.h"
#include "UILabel.h"
#include "UIScrollView.h"

namespace {
constexpr CGFloat kTitleHeight = 20;
}

UIRefreshControl::UIRefreshControl() : UIControl(CGRectMake(0, 0, 320, kHeight)) {}

UIRefreshControl::~UIRefreshControl() = default;

std::shared_ptr<UIScrollView> UIRefreshControl::scrollView() const {
  return std::dynamic_pointer_cast<UIScrollView>(superview());
}

void UIRefreshControl::didMoveToSuperview() {
  UIControl::didMoveToSuperview();
  if (!m_spinner) {
    m_spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    m_spinner->setColor(tintColor());
    addSubview(m_spinner);
  }
  if (auto sv = scrollView()) {
    sv->setRefreshControl(std::static_pointer_cast<UIRefreshControl>(shared_from_this()));
    place();
  }
}

void UIRefreshControl::tintColorDidChange() {
  if (m_spinner) m_spinner->setColor(tintColor());
}

void UIRefreshControl::setAttributedTitle(const NSAttributedStringPtr &title) {
  m_title = title;
  if (!m_label && title) {
    m_label = std::make_shared<UILabel>();
    m_label->setTextAlignment(NSTextAlignmentCenter);
    addSubview(m_label);
  }
  if (m_label) m_label->setAttributedText(title);
  setNeedsLayout();
}

void UIRefreshControl::layoutSubviews() {
  const CGRect b = bounds();
  const bool titled = m_label && m_title;
  const CGFloat spinnerSide = m_spinner ? m_spinner->frame().size.height : 0;
  const CGFloat top = (b.size.height - spinnerSide - (titled ? kTitleHeight : 0)) / 2;
  if (m_spinner) m_spinner->setCenter({CGRectGetMidX(b), top + spinnerSide / 2});
  if (titled) m_label->setFrame({{0, top + spinnerSide}, {b.size.width, kTitleHeight}});
}

void UIRefreshControl::place() {
  const auto sv = scrollView();
  if (!sv) return;
  // Just above the content, outside the insets that are not this control's.
  const CGFloat insetTop = sv->contentInset().top - (m_insetShown ? kHeight : 0);
  setFrame({{0, -insetTop - kHeight}, {sv->bounds().size.width, kHeight}});
}

void UIRefreshControl::setInsetShown(bool shown) {
  const auto sv = scrollView();
  if (!sv || shown == m_insetShown) return;
  m_insetShown = shown;
  UIEdgeInsets insets = sv->contentInset();
  insets.top += shown ? kHeight : -kHeight;
  // The content slides to the new top first, so that the inset change does not move it at once.
  const CGPoint offset = sv->contentOffset();
  if (shown && !sv->isDragging() && offset.y <= -(insets.top - kHeight))
    sv->setContentOffsetAnimated({offset.x, -insets.top}, true);
  else if (!shown && offset.y < -insets.top && !sv->isDragging())
    sv->setContentOffsetAnimated({offset.x, -insets.top}, true);
  sv->setContentInset(insets);
}

void UIRefreshControl::beginRefreshing() {
  if (m_refreshing) return;
  m_refreshing = true;
  if (m_spinner) m_spinner->startAnimating();
  setInsetShown(true);
}

void UIRefreshControl::endRefreshing() {
  if (!m_refreshing) return;
  m_refreshing = false;
  if (m_spinner) m_spinner->stopAnimating();
  setInsetShown(false);
}

void UIRefreshControl::scrollViewDidMove(UIScrollView &sv) {
  place();
  const CGFloat insetTop = sv.contentInset().top - (m_insetShown ? kHeight : 0);
  const CGFloat pulled = -insetTop - sv.contentOffset().y;
  if (!m_refreshing && pulled <= 0) m_armed = true;
  if (!sv.isDragging() || !m_armed || m_refreshing || pulled < kThreshold) return;
  m_armed = false;
  beginRefreshing();
  sendActionsForControlEvents(UIControlEventValueChanged);
}

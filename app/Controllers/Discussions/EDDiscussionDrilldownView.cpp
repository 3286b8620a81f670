#include "Controllers/Discussions/EDDiscussionDrilldownView.h"

#include "Device/QVDevice.h"

EDDiscussionDrilldownView::EDDiscussionDrilldownView(const CGRect &frame) : UIView(frame) {}

std::shared_ptr<EDDiscussionDrilldownView> EDDiscussionDrilldownView::make(const CGRect &frame) {
  auto view = std::make_shared<EDDiscussionDrilldownView>(frame);
  view->build();
  return view;
}

void EDDiscussionDrilldownView::build() {
  setBackgroundColor(UIColor::whiteColor());
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const CGSize size = bounds().size;
  m_discussionDetailView = EDDiscussionDetailedView::make(CGRectMake(0, 0, size.width, 100));
  m_discussionDetailView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  addSubview(m_discussionDetailView);
  m_composeReplyView =
      EDComposeMessageView::make(CGRectMake(0, size.height - kReplyBarHeight, size.width, kReplyBarHeight));
  m_composeReplyView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  addSubview(m_composeReplyView);
  m_shadowView = EDDiscussionShadowView::make(CGRectMake(0, 100, size.width, 5));
  addSubview(m_shadowView);
  // Laid out at the first layout pass, whatever its frame.
  setNeedsLayout();
}

void EDDiscussionDrilldownView::setRepliesTableView(const UITableViewPtr &table) {
  if (table == m_repliesTableView) return;
  if (m_repliesTableView) m_repliesTableView->removeFromSuperview();
  m_repliesTableView = table;
  if (table) insertSubviewAtIndex(table, 0);
}

bool EDDiscussionDrilldownView::constrainedHeight() const { return m_discussionDetailView->maxHeight() > 0; }

void EDDiscussionDrilldownView::setConstrainedHeight(bool constrained) {
  m_discussionDetailView->setMaxHeight(constrained ? kConstrainedHeaderHeight : 0);
  setNeedsLayout();
}

void EDDiscussionDrilldownView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat width = bounds().size.width;
  const CGFloat barTop = m_composeReplyView->frame().origin.y;
  CGFloat h = 0;
  if (m_discussionDetailView->isHidden()) {
    if (m_repliesTableView) m_repliesTableView->setFrame(CGRectMake(0, 0, width, barTop));
  } else {
    m_discussionDetailView->layoutIfNeeded();
    m_discussionDetailView->layoutSubviews();
    CGRect header = m_discussionDetailView->frame();
    header.size.height = m_discussionDetailView->scrollView()->bounds().size.height;
    m_discussionDetailView->setFrame(header);
    // The separator and chevron follow the new height.
    m_discussionDetailView->layoutSubviews();
    h = CGRectGetMaxY(header);
    if (m_repliesTableView) m_repliesTableView->setFrame(CGRectMake(0, h, width, std::max<CGFloat>(0, barTop - h)));
  }
  if (m_repliesTableView && QVDeviceIsPadIdiom()) {
    UIEdgeInsets insets = m_repliesTableView->contentInset();
    insets.bottom = 0;
    m_repliesTableView->setContentInset(insets);
    UIEdgeInsets indicator = m_repliesTableView->scrollIndicatorInsets();
    indicator.bottom = 0;
    m_repliesTableView->setScrollIndicatorInsets(indicator);
  }
  m_shadowView->setFrame(CGRectMake(0, h, width, 5));
}

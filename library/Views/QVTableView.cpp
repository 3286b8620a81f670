#include "Views/QVTableView.h"

QVTableView::QVTableView(const CGRect &frame, UITableViewStyle style) : UITableView(frame, style) {}

QVTableView::~QVTableView() {
  if (m_offsetObserver) removeContentOffsetObserver(m_offsetObserver);
}

QVQuickScrollerPtr QVTableView::quickScroller() {
  if (m_quickScroller) return m_quickScroller;
  m_quickScroller = QVQuickScroller::quickScrollerWithFrame(CGRectZero);
  m_quickScroller->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleHeight);
  m_quickScroller->addTargetActionForControlEvents(self(), QStringLiteral("quickScroll:"), &QVTableView::quickScroll,
                                                   UIControlEventValueChanged);
  // Every offset set keeps the strip above the rows.
  const std::weak_ptr<QVTableView> weak = self();
  m_offsetObserver = addContentOffsetObserver([weak](CGPoint) {
    const auto table = weak.lock();
    if (table && table->m_quickScroller && table->m_quickScroller->superview().get() == table.get())
      table->bringSubviewToFront(table->m_quickScroller);
  });
  return m_quickScroller;
}

void QVTableView::quickScroll(const std::shared_ptr<QVQuickScroller> &sender) {
  if (!sender) return;
  const CGFloat footer = tableFooterView() ? tableFooterView()->frame().size.height : 0;
  const CGFloat top = contentInset().top;
  const CGFloat height = bounds().size.height;
  const CGFloat content = contentSize().height;
  const CGFloat y = CGFloat(sender->value()) * (content - (height - top - footer)) - top;
  setContentOffsetAnimated(CGPointMake(contentOffset().x, y), false);
}

void QVTableView::updateQuickScroller() {
  const NSInteger rows = totalRowCount();
  const int minimum = m_quickScrollerMinimumDisplayRowCount;
  const bool hide = rows < minimum || minimum == INT_MAX || isEditing() || rows > sectionIndexMinimumDisplayRowCount();
  if (hide) {
    if (m_quickScroller) m_quickScroller->removeFromSuperview();
    return;
  }
  const QVQuickScrollerPtr scroller = quickScroller();
  if (scroller->superview().get() != this) addSubview(scroller);
}

NSInteger QVTableView::totalRowCount() const {
  NSInteger rows = 0;
  for (NSInteger section = 0; section < numberOfSections(); ++section)
    rows += numberOfRowsInSection(section);
  return rows;
}

void QVTableView::reloadData() {
  UITableView::reloadData();
  updateQuickScroller();
}

void QVTableView::setEditingAnimated(bool editing, bool animated) {
  UITableView::setEditingAnimated(editing, animated);
  updateQuickScroller();
}

void QVTableView::layoutSubviews() {
  UITableView::layoutSubviews();
  if (!m_quickScroller) return;
  const CGFloat header = tableHeaderView() ? tableHeaderView()->frame().size.height : 0;
  const CGFloat footer = tableFooterView() ? tableFooterView()->frame().size.height : 0;
  const CGFloat top = contentInset().top;
  const CGRect b = bounds();
  m_quickScroller->setFrame(CGRectMake(b.size.width - kQuickScrollerWidth, contentOffset().y + header + top,
                                       kQuickScrollerWidth, b.size.height - header - top - footer));
  if (m_quickScroller->superview().get() == this) bringSubviewToFront(m_quickScroller);
}

UIViewPtr QVTableView::hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) {
  if (!m_quickScroller || m_quickScroller->superview().get() != this) return UITableView::hitTestWithEvent(point, event);
  const CGPoint inside = convertPointToView(point, m_quickScroller);
  if (m_quickScroller->hitTestWithEvent(inside, event) == m_quickScroller) {
    // A touch on the strip reaches it at once, not after the drag delay.
    setDelaysContentTouches(false);
    return m_quickScroller;
  }
  setDelaysContentTouches(true);
  return UITableView::hitTestWithEvent(point, event);
}

#include "Shell/Tables/EDTableView.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <algorithm>
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDTableView, {"_emptyContentView", [](const EDTableView &t) { return t.emptyContentView(); }});

namespace {

// The empty-content view sits this much above its ratio point.
constexpr CGFloat EDTableView_kEmptyContentLift = 40;

} // namespace

EDTableView::EDTableView(const CGRect &frame, UITableViewStyle style) : UITableView(frame, style) {}

EDTableViewPtr EDTableView::make(const CGRect &frame, UITableViewStyle style) {
  auto table = std::make_shared<EDTableView>(frame, style);
  table->initCommon();
  return table;
}

void EDTableView::initCommon() {
  if (m_initDone) return;
  m_initDone = true;
  setSeparatorStyle(UITableViewCellSeparatorStyleNone);
}

void EDTableView::didMoveToSuperview() {
  initCommon();
  UITableView::didMoveToSuperview();
}

void EDTableView::setEmptyContentView(const UIViewPtr &view) {
  if (view == m_emptyContentView) return;
  if (m_emptyContentView) m_emptyContentView->removeFromSuperview();
  if (view) addSubview(view);
  m_emptyContentView = view;
  if (view) bringSubviewToFront(view);
  updateNoContentVisibility();
}

// An overlay call site: the accessibility overlay tells the screen reader when emptiness changed.
void EDTableView::updateNoContentVisibility() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("updateNoContentVisibility"), [this] {
    const bool hasRows = numberOfSections() > 0 && numberOfRowsInSection(0) > 0;
    if (m_emptyContentView) m_emptyContentView->setHidden(hasRows);
    setNeedsLayout();
  });
}

void EDTableView::reloadData() {
  UITableView::reloadData();
  updateNoContentVisibility();
}

void EDTableView::endUpdates() {
  // Inside an outer batch the row counts are still the old ones, and the outer end updates it.
  const bool outermost = updateDepth() == 1;
  UITableView::endUpdates();
  if (outermost) updateNoContentVisibility();
}

void EDTableView::layoutSubviews() {
  UITableView::layoutSubviews();
  if (!m_emptyContentView || m_emptyContentView->isHidden()) return;
  m_emptyContentView->sizeToFit();
  const CGRect e = m_emptyContentView->bounds();
  const CGRect b = bounds();
  const CGFloat x = std::ceil(CGRectGetMidX(b) - CGRectGetMidX(e));
  const CGFloat y =
      std::ceil((b.size.height - e.size.height) * m_emptyContentVerticalCenteringRatio) - EDTableView_kEmptyContentLift;
  const CGFloat width = std::min(e.size.width, b.size.width);
  m_emptyContentView->setFrame(CGRectIntegral(CGRectMake(x, y, width, e.size.height)));
  setContentSize(b.size);
}

#include "Views/QVToolbar.h"

#include "Device/QVDevice.h"
#include "Views/UIView+QVToolbar.h"

QVToolbar::QVToolbar(const CGRect &frame) : UIToolbar(frame) {}

void QVToolbar::setLeftItems(const std::vector<UIBarButtonItemPtr> &items) {
  if (items == m_leftItems) return;
  m_leftItems = items;
  updateItems();
}

void QVToolbar::setRightItems(const std::vector<UIBarButtonItemPtr> &items) {
  if (items == m_rightItems) return;
  m_rightItems = items;
  updateItems();
}

void QVToolbar::setLeftItems(const std::vector<UIBarButtonItemPtr> &left,
                             const std::vector<UIBarButtonItemPtr> &right) {
  bool changed = false;
  if (left != m_leftItems) m_leftItems = left, changed = true;
  if (right != m_rightItems) m_rightItems = right, changed = true;
  if (changed) updateItems();
}

void QVToolbar::setTitleView(const UIViewPtr &view) {
  if (view == m_titleView) return;
  m_titleView = view;
  m_titleViewBarButtonItem.reset();
  updateItems();
}

void QVToolbar::setBottom(bool bottom) {
  m_bottom = bottom;
  setNeedsLayout();
}

void QVToolbar::setBackgroundImage(const UIImagePtr &image, UIToolbarPosition position, NSInteger metrics) {
  const bool compact = metrics != UIBarMetricsDefault;
  const bool atBottom = position == UIToolbarPositionBottom;
  (compact ? (atBottom ? m_miniBackgroundImageBottom : m_miniBackgroundImage)
           : (atBottom ? m_backgroundImageBottom : m_backgroundImage)) = image;
}

UIImagePtr QVToolbar::backgroundImageForToolbarPosition(UIToolbarPosition position, NSInteger metrics) const {
  const bool compact = metrics != UIBarMetricsDefault;
  const bool atBottom = position == UIToolbarPositionBottom;
  return compact ? (atBottom ? m_miniBackgroundImageBottom : m_miniBackgroundImage)
                 : (atBottom ? m_backgroundImageBottom : m_backgroundImage);
}

bool QVToolbar::isMini() const { return !QVDeviceIsPadIdiom() && !QVStatusBarIsPortrait(); }

CGFloat QVToolbar::titleInset() { return QVDeviceIsPadIdiom() ? 7 : 6; }

void QVToolbar::updateItems() {
  std::vector<UIBarButtonItemPtr> items = m_leftItems;
  items.push_back(m_flexibleSpace);
  if (m_titleView) {
    if (!m_titleViewBarButtonItem) m_titleViewBarButtonItem = std::make_shared<UIBarButtonItem>(m_titleView);
    items.push_back(m_titleViewBarButtonItem);
    items.push_back(m_flexibleSpace);
  }
  items.insert(items.end(), m_rightItems.begin(), m_rightItems.end());
  setItems(items);
}

CGRect QVToolbar::centerFrame() const {
  CGRect r = bounds();
  const CGFloat middle = CGRectGetMidX(r);
  for (const UIViewPtr &view : subviews()) {
    if (view == m_shadow || view == m_titleView || r.size.width <= 0) continue;
    const CGRect f = view->frame();
    if (!CGRectIntersectsRect(f, r)) continue;
    if (CGRectGetMaxX(f) < middle) {
      const CGFloat left = CGRectGetMaxX(f);
      r.size.width -= left - r.origin.x;
      r.origin.x = left;
    } else {
      r.size.width = CGRectGetMinX(f) - r.origin.x;
    }
  }
  // Fixed spaces take room without a view.
  for (const UIBarButtonItemPtr &item : items())
    if (!item->customView() && item->width() > 0 && !item->target()) r.size.width -= item->width();
  const CGFloat inset = titleInset();
  if (r.size.width - 2 * inset < 0) return CGRectNull;
  return CGRectInset(r, inset, 0);
}

void QVToolbar::updateControlMiniState() {
  if (QVDeviceIsPadIdiom()) return;
  const bool mini = isMini();
  if (m_titleView) QV::toolbarUpdateForMiniBarState(m_titleView, mini);
  const std::vector<UIViewPtr> views = subviews();
  for (const UIViewPtr &view : views)
    if (view != m_titleView) QV::toolbarUpdateForMiniBarState(view, mini);
}

void QVToolbar::layoutSubviews() {
  updateControlMiniState();
  UIToolbar::layoutSubviews();
  if (m_titleView && m_titleViewBarButtonItem) {
    m_titleView->sizeToFit();
    const CGRect title = m_titleView->frame();
    const CGRect room = centerFrame();
    if (!CGRectIsNull(room)) {
      if (m_titleViewBarButtonItem->customView() != m_titleView) m_titleViewBarButtonItem->setCustomView(m_titleView);
      m_titleViewBarButtonItem->setWidth(std::min(room.size.width, title.size.width));
    } else {
      m_titleViewBarButtonItem->setCustomView(nullptr);
      m_titleViewBarButtonItem->setWidth(0);
    }
    UIToolbar::layoutSubviews();
  }
  layoutShadow();
}

void QVToolbar::drawRect(const CGRect &rect) {
  const bool mini = isMini();
  const UIImagePtr image = backgroundImageForToolbarPosition(m_bottom ? 1 : 0, mini ? 1 : 0);
  if (!image) {
    if (isTranslucent() && barStyle() != UIBarStyleBlackTranslucent) return;
    UIToolbar::drawRect(rect);
    return;
  }
  CGRect r = rect;
  const CGFloat ih = image->size().height;
  if (ih != r.size.height) {
    // Taller artwork grows upwards, keeping the lower edge.
    if (m_bottom) {
      r.origin.y -= ih - r.size.height;
      r.size.height = ih;
    } else if (mini) {
      r.origin.y -= ih - r.size.height + 2;
      r.size.height = ih + 2;
    }
  }
  if (image->size().width > r.size.width) r.size.width = image->size().width;
  image->drawInRect(r, kCGBlendModeNormal, 1);
}

void QVToolbar::setShadowImage(const UIImagePtr &image) {
  if (image == m_shadowImage) return;
  m_shadowImage = image;
  if (image) {
    if (!m_shadow) {
      m_shadow = std::make_shared<UIImageView>(image);
      m_shadow->setContentMode(UIViewContentModeScaleToFill);
      m_shadow->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
      addSubview(m_shadow);
      layoutShadow();
      setClipsToBounds(false);
    } else {
      m_shadow->setImage(image);
    }
  } else {
    setClipsToBounds(true);
    if (m_shadow) m_shadow->removeFromSuperview();
    m_shadow.reset();
  }
  setNeedsLayout();
}

void QVToolbar::layoutShadow() {
  if (!m_shadow || !m_shadowImage) return;
  const CGRect b = bounds();
  const CGFloat h = m_shadowImage->size().height;
  m_shadow->setFrame(m_bottom ? CGRectMake(0, CGRectGetMinY(b) - h, b.size.width, h)
                              : CGRectMake(0, CGRectGetMaxY(b), b.size.width, h));
}

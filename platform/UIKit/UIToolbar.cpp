#include "UIToolbar.h"

#include "UIGraphics.h"
#include "_UIBarButtonItemView.h"

#include <QPainter>

#include <algorithm>

UIToolbar::UIToolbar(const CGRect &frame) : UIView(frame), m_backgrounds(std::make_unique<platform::BarImages>()) {
  m_itemViews = std::make_unique<platform::BarItemViews>(m_watchToken, [this](const QString &) { changed(false); });
  setContentMode(UIViewContentModeRedraw);
}

UIToolbar::~UIToolbar() = default;

void UIToolbar::setItemsAnimated(const std::vector<UIBarButtonItemPtr> &items, bool animated) {
  std::vector<UIBarButtonItemPtr> next = items;
  std::erase(next, nullptr);
  if (next == m_items) return;
  m_items = std::move(next);
  // Not yet owned while it is being made: its items then wait for its first layout.
  if (const auto self = std::static_pointer_cast<UIView>(weak_from_this().lock()))
    for (const auto &item : m_items)
      item->setBar(self);
  changed(animated);
}

void UIToolbar::changed(bool animated) { platform::relayoutBar(*this, animated, kTransitionDuration); }

void UIToolbar::setDelegate(const std::weak_ptr<UIToolbarDelegate> &delegate) {
  m_delegate = delegate;
  setNeedsDisplay();
}

UIBarPosition UIToolbar::barPosition() const { return platform::askBarPosition(*this, m_delegate.lock()); }

void UIToolbar::setBarStyle(UIBarStyle style) {
  m_barStyle = style;
  setNeedsDisplay();
}

void UIToolbar::setTranslucent(bool translucent) {
  m_translucent = translucent;
  setNeedsDisplay();
}

void UIToolbar::setBarTintColor(const UIColorPtr &color) {
  m_barTintColor = color;
  setNeedsDisplay();
}

void UIToolbar::setBackgroundImageForToolbarPositionBarMetrics(const UIImagePtr &image, UIToolbarPosition position,
                                                               UIBarMetrics metrics) {
  m_backgrounds->set(image, position, metrics);
  setNeedsDisplay();
}

UIImagePtr UIToolbar::backgroundImageForToolbarPositionBarMetrics(UIToolbarPosition position,
                                                                  UIBarMetrics metrics) const {
  return m_backgrounds->exact(position, metrics);
}

void UIToolbar::setShadowImageForToolbarPosition(const UIImagePtr &image, UIToolbarPosition position) {
  if (image)
    m_shadows[position] = image;
  else
    m_shadows.erase(position);
  setNeedsDisplay();
}

UIImagePtr UIToolbar::shadowImageForToolbarPosition(UIToolbarPosition position) const {
  const auto it = m_shadows.find(position);
  return it == m_shadows.end() ? nullptr : it->second;
}

UIBarMetrics UIToolbar::barMetrics() const {
  return bounds().size.height < kDefaultHeight - 0.5 ? UIBarMetricsCompact : UIBarMetricsDefault;
}

CGSize UIToolbar::sizeThatFits(const CGSize &size) const {
  return {size.width > 0 ? size.width : bounds().size.width, platform::toolbarHeight()};
}

void UIToolbar::layoutSubviews() {
  const CGFloat w = bounds().size.width, h = bounds().size.height;
  const UIBarMetrics metrics = barMetrics();
  struct Slot {
    UIViewPtr view;
    CGFloat width = 0;
    bool flexible = false;
    bool space = false;
  };
  std::vector<Slot> places;
  for (const auto &item : m_items) {
    Slot s;
    s.view = m_itemViews->viewFor(item, _UIBarButtonItemView::Toolbar, metrics, [weak = std::weak_ptr(item)] {
      if (const auto i = weak.lock()) (void)i->sendAction();
    });
    s.space = item->isSpace() && !item->customView();
    s.flexible = s.space && item->isFlexibleSpace();
    if (s.flexible)
      s.width = 0;
    else if (s.space)
      s.width = item->width();
    else if (const auto button = std::dynamic_pointer_cast<_UIBarButtonItemView>(s.view))
      s.width = button->preferredWidth();
    else
      s.width = item->width() > 0 ? item->width() : s.view->frame().size.width;
    places.push_back(s);
  }
  m_itemViews->keepOnly(m_items);

  // Neighbouring items that both show something keep a gap; spaces take only their width.
  const auto gapAfter = [&](std::size_t i) {
    return i + 1 < places.size() && !places[i].space && !places[i + 1].space ? kItemSpacing : 0;
  };
  CGFloat used = 0;
  std::size_t flexible = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    used += places[i].width + gapAfter(i);
    flexible += places[i].flexible;
  }
  const CGFloat share = flexible ? std::max<CGFloat>(0, (w - 2 * kEdgeMargin - used) / flexible) : 0;

  std::vector<UIViewPtr> shown;
  CGFloat x = kEdgeMargin;
  for (std::size_t i = 0; i < places.size(); ++i) {
    Slot &s = places[i];
    if (s.flexible) s.width = share;
    if (s.view) {
      CGRect f = s.view->frame();
      const bool button = std::dynamic_pointer_cast<_UIBarButtonItemView>(s.view) != nullptr;
      f.size.width = s.width;
      if (button) f.size.height = h;
      f.origin = {std::round(x), std::round((h - f.size.height) / 2)};
      s.view->setFrame(f);
      shown.push_back(s.view);
    }
    x += s.width + gapAfter(i);
  }

  for (const UIViewPtr &v : m_shown)
    if (std::find(shown.begin(), shown.end(), v) == shown.end() && v->superview().get() == this)
      v->removeFromSuperview();
  // In item order, above whatever else the bar holds.
  std::vector<UIViewPtr> order;
  for (const UIViewPtr &v : subviews())
    if (std::find(shown.begin(), shown.end(), v) != shown.end()) order.push_back(v);
  if (order != shown)
    for (const UIViewPtr &v : shown) {
      if (v->superview().get() == this)
        bringSubviewToFront(v);
      else
        addSubview(v);
    }
  m_shown = std::move(shown);
}

void UIToolbar::drawRect(const CGRect &) {
  const CGRect b = bounds();
  const UIBarPosition position = barPosition();
  const UIBarMetrics metrics = barMetrics();
  const UIImagePtr image = m_backgrounds->lookUp(position, metrics);
  const bool top = position == UIBarPositionTop || position == UIBarPositionTopAttached;
  UIImagePtr shadow = shadowImageForToolbarPosition(position);
  if (!shadow) shadow = shadowImageForToolbarPosition(UIToolbarPositionAny);
  if (image) {
    image->drawInRect(b);
  } else {
    const QColor fill = platform::barBackgroundColor(m_barStyle, m_translucent, m_barTintColor)->toQColor();
    UIGraphicsGetCurrentContext()->draw(
        [&](QPainter &p) { p.fillRect(QRectF(0, 0, b.size.width, b.size.height), fill); });
  }
  // The line along the edge that faces the content.
  if (shadow) {
    const CGFloat sh = shadow->size().height;
    shadow->drawInRect(CGRectMake(0, top ? b.size.height - sh : 0, b.size.width, sh));
  } else {
    const CGFloat line = platform::hairlineThickness();
    const QColor colour = platform::barHairlineColor(m_barStyle)->toQColor();
    UIGraphicsGetCurrentContext()->draw(
        [&](QPainter &p) { p.fillRect(QRectF(0, top ? b.size.height - line : 0, b.size.width, line), colour); });
  }
}

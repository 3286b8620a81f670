#include "UINavigationBar.h"

#include "NSStringDrawing.h"
#include "UIFont.h"
#include "UIImageView.h"
#include "_UIBarButtonItemView.h"

#include "Foundation/NSLog.h"

#include <algorithm>
#include <utility>

namespace {
constexpr CGFloat kStatusBarHeight = 20;

// The view to keep on the bar, added when it is elsewhere.
void show(UIView &bar, const UIViewPtr &view) {
  if (view->superview().get() != &bar) bar.addSubview(view);
}
} // namespace

UINavigationBar::UINavigationBar(const CGRect &frame)
    : UIView(frame), m_backgrounds(std::make_unique<platform::BarImages>()),
      m_background(std::make_shared<UIImageView>()), m_hairline(std::make_shared<UIImageView>()),
      m_titleLabel(std::make_shared<UILabel>()) {
  m_itemViews =
      std::make_unique<platform::BarItemViews>(m_watchToken, [this](const QString &) { itemsChanged(false); });
  m_background->setUserInteractionEnabled(false);
  m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
  m_titleLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
  // The screen's title heads what the reader reads of the screen.
  m_titleLabel->setAccessibilityTraits(UIAccessibilityTraitStaticText | UIAccessibilityTraitHeader);
}

CALayerPtr UINavigationBar::makeLayer() const {
  // The first layout puts the background and the title in place.
  CALayerPtr layer = UIView::makeLayer();
  layer->setNeedsLayout();
  return layer;
}

UINavigationBar::~UINavigationBar() {
  for (const auto &item : m_items)
    item->removeChangeObserver(m_watchToken.get());
}

void UINavigationBar::watch(const UINavigationItemPtr &item) {
  item->addChangeObserver(m_watchToken,
                          [this, weakItem = std::weak_ptr<UINavigationItem>(item)](const QString &, bool animated) {
                            // Only the top item and the one below it are on show.
                            const auto changed = weakItem.lock();
                            if (changed && (changed == topItem() || changed == backItem())) itemsChanged(animated);
                          });
}

void UINavigationBar::setItemsAnimated(const std::vector<UINavigationItemPtr> &items, bool animated) {
  std::vector<UINavigationItemPtr> next;
  for (const auto &item : items)
    if (item && std::find(next.begin(), next.end(), item) == next.end()) next.push_back(item);
  if (next == m_items) return;
  for (const auto &item : m_items)
    if (std::find(next.begin(), next.end(), item) == next.end()) item->removeChangeObserver(m_watchToken.get());
  m_items = std::move(next);
  for (const auto &item : m_items)
    watch(item);
  itemsChanged(animated);
}

void UINavigationBar::pushNavigationItemAnimated(const UINavigationItemPtr &item, bool animated) {
  if (!item) return;
  if (std::find(m_items.begin(), m_items.end(), item) != m_items.end()) {
    NSLog(QStringLiteral("pushNavigationItem: the item is already on the bar; not pushed"));
    return;
  }
  const auto self = std::static_pointer_cast<UINavigationBar>(shared_from_this());
  const auto delegate = m_delegate.lock();
  if (delegate && !delegate->shouldPushItem(self, item)) return;
  m_items.push_back(item);
  watch(item);
  itemsChanged(animated);
  if (delegate) delegate->didPushItem(self, item);
}

UINavigationItemPtr UINavigationBar::popNavigationItemAnimated(bool animated) {
  if (m_items.size() < 2) return nullptr;
  const UINavigationItemPtr top = topItem();
  const auto self = std::static_pointer_cast<UINavigationBar>(shared_from_this());
  const auto delegate = m_delegate.lock();
  if (delegate && !delegate->shouldPopItem(self, top)) return nullptr;
  // The delegate may have popped it already (a navigation controller popping its controller).
  if (topItem() != top) return std::find(m_items.begin(), m_items.end(), top) == m_items.end() ? top : nullptr;
  m_items.pop_back();
  top->removeChangeObserver(m_watchToken.get());
  itemsChanged(animated);
  if (delegate) delegate->didPopItem(self, top);
  return top;
}

void UINavigationBar::setDelegate(const std::weak_ptr<UINavigationBarDelegate> &delegate) {
  m_delegate = delegate;
  setNeedsLayout();
}

UIBarPosition UINavigationBar::barPosition() const {
  const UIBarPosition position = platform::askBarPosition(*this, m_delegate.lock());
  return position == UIBarPositionAny ? UIBarPositionTop : position;
}

void UINavigationBar::setBarStyle(UIBarStyle style) {
  if (m_barStyle == style) return;
  m_barStyle = style;
  setNeedsLayout();
  itemsChanged(false);
}

void UINavigationBar::setTranslucent(bool translucent) {
  if (m_translucent == translucent) return;
  m_translucent = translucent;
  setNeedsLayout();
}

void UINavigationBar::setBarTintColor(const UIColorPtr &color) {
  m_barTintColor = color;
  setNeedsLayout();
}

void UINavigationBar::setTitleTextAttributes(const QVariantMap &attributes) {
  m_titleTextAttributes = attributes;
  itemsChanged(false);
}

void UINavigationBar::setBackgroundImageForBarPositionBarMetrics(const UIImagePtr &image, UIBarPosition position,
                                                                 UIBarMetrics metrics) {
  m_backgrounds->set(image, position, metrics);
  setNeedsLayout();
}

UIImagePtr UINavigationBar::backgroundImageForBarPositionBarMetrics(UIBarPosition position,
                                                                    UIBarMetrics metrics) const {
  return m_backgrounds->exact(position, metrics);
}

void UINavigationBar::setShadowImage(const UIImagePtr &image) {
  m_shadowImage = image;
  setNeedsLayout();
}

UIBarMetrics UINavigationBar::barMetrics() const {
  return bounds().size.height < kDefaultHeight - 0.5 ? UIBarMetricsCompact : UIBarMetricsDefault;
}

UIViewPtr UINavigationBar::backButtonView() const {
  for (const UIViewPtr &v : m_shown)
    if (const auto button = std::dynamic_pointer_cast<_UIBarButtonItemView>(v);
        button && button->kind() == _UIBarButtonItemView::Back)
      return v;
  return nullptr;
}

CGSize UINavigationBar::sizeThatFits(const CGSize &size) const {
  return {size.width > 0 ? size.width : bounds().size.width, platform::navigationBarHeight()};
}

void UINavigationBar::itemsChanged(bool animated) {
  // The top item's bar button items are this bar's to show (not yet owned while it is made). A
  // hidden bar leaves them to a shown one: a stack with its bar hidden may push the item of a
  // controller that shows it in a bar of its own.
  const auto self = std::static_pointer_cast<UIView>(weak_from_this().lock());
  if (const auto top = topItem(); top && self && !isHidden()) {
    for (const auto &items : {top->leftBarButtonItems(), top->rightBarButtonItems()})
      for (const auto &item : items)
        if (item) item->setBar(self);
  }
  platform::relayoutBar(*this, animated, kTransitionDuration);
}

void UINavigationBar::didChangeHidden() {
  UIView::didChangeHidden();
  if (!isHidden()) itemsChanged(false);
}

void UINavigationBar::backTapped() { (void)popNavigationItemAnimated(true); }

QString UINavigationBar::backTitle(const UINavigationItemPtr &back, const QVariantMap &attributes) const {
  if (const auto item = back->backBarButtonItem()) {
    if (!item->title().isEmpty()) return item->title();
    if (item->image()) {
      static bool told = false;
      if (!std::exchange(told, true))
        NSLog(QStringLiteral("A back item's image is not drawn; the back button shows the title of the item below"));
    }
  }
  const QString back_ = QStringLiteral("Back");
  const QString title = back->title();
  if (title.isEmpty()) return back_;
  const CGFloat width = sizeWithAttributes(title, attributes).width + _UIBarButtonItemView::kChevronWidth +
                        2 * _UIBarButtonItemView::kPadding;
  return width > bounds().size.width * kBackTitleShare ? back_ : title;
}

CGFloat UINavigationBar::layoutSide(const std::vector<UIBarButtonItemPtr> &items, bool right, CGFloat edge,
                                    std::vector<UIViewPtr> &shown) {
  const CGFloat h = bounds().size.height;
  bool first = true;
  for (const auto &item : items) {
    const UIViewPtr view =
        m_itemViews->viewFor(item, _UIBarButtonItemView::Navigation, barMetrics(), [weak = std::weak_ptr(item)] {
          if (const auto i = weak.lock()) (void)i->sendAction();
        });
    CGFloat width = 0;
    if (!view) {
      width = item->isFixedSpace() ? item->width() : 0;
    } else if (const auto button = std::dynamic_pointer_cast<_UIBarButtonItemView>(view)) {
      width = button->preferredWidth();
      button->setFrame(CGRectMake(right ? edge - width - (first ? 0 : kItemSpacing) : edge + (first ? 0 : kItemSpacing),
                                  0, width, h));
    } else {
      CGRect f = view->frame();
      width = f.size.width;
      f.origin.x = right ? edge - width - (first ? 0 : kItemSpacing) : edge + (first ? 0 : kItemSpacing);
      f.origin.y = std::round((h - f.size.height) / 2);
      view->setFrame(f);
    }
    if (view) {
      edge = right ? edge - width - (first ? 0 : kItemSpacing) : edge + width + (first ? 0 : kItemSpacing);
      shown.push_back(view);
      first = false;
    } else {
      edge = right ? edge - width : edge + width;
    }
  }
  return edge;
}

namespace {
// What a title view asks for, and the size a bar last gave it: a bar too narrow for it (or not yet
// sized) shrinks only what it shows, never the size the view asks for.
const char kUINavigationBar_wantedSize = 0;
const char kUINavigationBar_placedSize = 0;

CGSize UINavigationBar_wantedTitleViewSize(UIView &titleView) {
  const CGSize now = titleView.frame().size;
  const QVariant placed = titleView.associatedObject(&kUINavigationBar_placedSize);
  const QVariant wanted = titleView.associatedObject(&kUINavigationBar_wantedSize);
  // Never placed by a bar, or resized by its owner since: its frame is what it asks for.
  if (!wanted.isValid() || !placed.isValid() || placed.toSizeF() != QSizeF(now.width, now.height)) {
    titleView.setAssociatedObject(&kUINavigationBar_wantedSize, QSizeF(now.width, now.height));
    return now;
  }
  return CGSizeMake(wanted.toSizeF().width(), wanted.toSizeF().height());
}
} // namespace

void UINavigationBar::layoutSubviews() {
  // Nothing of a hidden bar is seen or tapped; placing the items would take their views (and
  // custom views) from the bar that shows them. Shown again, it lays out anew.
  if (isHidden()) return;
  if (!m_background->superview()) {
    m_background->addSubview(m_hairline);
    insertSubviewAtIndex(m_background, 0);
    addSubview(m_titleLabel);
  }
  const CGRect b = bounds();
  const CGFloat w = b.size.width, h = b.size.height;
  const UIBarPosition position = barPosition();
  const UIBarMetrics metrics = barMetrics();

  // Background, reaching under the status bar when attached to the top of the screen.
  const CGFloat up =
      position == UIBarPositionTopAttached && !UIDeviceProfile::current().statusBarHidden ? kStatusBarHeight : 0;
  m_background->setFrame(CGRectMake(0, -up, w, h + up));
  const UIImagePtr image = m_backgrounds->lookUp(position, metrics);
  m_background->setImage(image);
  m_background->setContentMode(UIViewContentModeScaleToFill);
  m_background->setBackgroundColor(image ? nullptr
                                         : platform::barBackgroundColor(m_barStyle, m_translucent, m_barTintColor));
  const CGFloat line = m_shadowImage ? m_shadowImage->size().height : platform::hairlineThickness();
  m_hairline->setImage(m_shadowImage);
  m_hairline->setBackgroundColor(m_shadowImage ? nullptr : platform::barHairlineColor(m_barStyle));
  m_hairline->setFrame(CGRectMake(0, h + up, w, line));

  std::vector<UIViewPtr> shown;
  std::vector<UIBarButtonItemPtr> kept;
  const UINavigationItemPtr top = topItem();
  CGFloat leftEnd = kEdgeMargin, rightEnd = w - kEdgeMargin;
  QVariantMap titleAttributes = m_titleTextAttributes;
  if (!titleAttributes.contains(NSFontAttributeName))
    titleAttributes.insert(NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(kTitleFontSize)));
  if (!titleAttributes.contains(NSForegroundColorAttributeName))
    titleAttributes.insert(
        NSForegroundColorAttributeName,
        QVariant::fromValue(m_barStyle == UIBarStyleDefault ? UIColor::blackColor() : UIColor::whiteColor()));
  if (top) {
    const auto left = top->leftBarButtonItems();
    const auto right = top->rightBarButtonItems();
    kept.insert(kept.end(), left.begin(), left.end());
    kept.insert(kept.end(), right.begin(), right.end());
    if (!left.empty()) {
      leftEnd = layoutSide(left, false, kEdgeMargin, shown);
    } else if (const UINavigationItemPtr back = backItem(); back && !top->hidesBackButton()) {
      UIBarButtonItemPtr backItem_ = back->backBarButtonItem();
      if (!backItem_) {
        if (!m_backButtonItem) m_backButtonItem = std::make_shared<UIBarButtonItem>();
        backItem_ = m_backButtonItem;
      }
      kept.push_back(backItem_);
      const auto button = std::static_pointer_cast<_UIBarButtonItemView>(m_itemViews->viewFor(
          backItem_, _UIBarButtonItemView::Back, metrics, [this, token = std::weak_ptr<int>(m_watchToken)] {
            if (token.lock()) backTapped();
          }));
      QVariantMap backAttributes = button->titleAttributes();
      button->setBackTitle(backTitle(back, backAttributes));
      const CGFloat width = button->preferredWidth();
      button->setFrame(CGRectMake(kEdgeMargin - _UIBarButtonItemView::kPadding / 2, 0, width, h));
      shown.push_back(button);
      leftEnd = button->frame().origin.x + width;
    }
    rightEnd = layoutSide(right, true, w - kEdgeMargin, shown);
  }
  m_itemViews->keepOnly(kept);

  // The title: centred on the bar, moved and narrowed into the room between the sides.
  const CGFloat roomLeft = leftEnd + (leftEnd > kEdgeMargin ? kItemSpacing : 0);
  const CGFloat roomRight = rightEnd - (rightEnd < w - kEdgeMargin ? kItemSpacing : 0);
  const UIViewPtr titleView = top ? top->titleView() : nullptr;
  if (m_titleView && m_titleView != titleView && m_titleView->superview().get() == this)
    m_titleView->removeFromSuperview();
  m_titleView = titleView;
  UIViewPtr title;
  CGRect titleFrame;
  if (titleView) {
    titleFrame.size = UINavigationBar_wantedTitleViewSize(*titleView);
    titleFrame.size.height = std::min(titleFrame.size.height, h);
    title = titleView;
  } else if (top && !top->title().isEmpty()) {
    m_titleLabel->setAttributedText(std::make_shared<NSAttributedString>(top->title(), titleAttributes));
    titleFrame.size = {std::ceil(sizeWithAttributes(top->title(), titleAttributes).width), h};
    title = m_titleLabel;
  }
  m_titleLabel->setHidden(title != m_titleLabel);
  if (title) {
    CGFloat tw = std::min(titleFrame.size.width, std::max<CGFloat>(0, roomRight - roomLeft));
    CGFloat x = std::round((w - tw) / 2);
    x = std::clamp(x, roomLeft, std::max(roomLeft, roomRight - tw));
    title->setFrame(CGRectMake(x, std::round((h - titleFrame.size.height) / 2), tw, titleFrame.size.height));
    if (title == titleView)
      titleView->setAssociatedObject(&kUINavigationBar_placedSize,
                                     QSizeF(title->frame().size.width, title->frame().size.height));
    show(*this, title);
  }

  for (const UIViewPtr &v : m_shown)
    if (std::find(shown.begin(), shown.end(), v) == shown.end() && v->superview().get() == this)
      v->removeFromSuperview();
  for (const UIViewPtr &v : shown)
    show(*this, v);
  m_shown = std::move(shown);
}

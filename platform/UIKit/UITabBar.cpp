#include "UITabBar.h"

#include "NSStringDrawing.h"
#include "UIDeviceProfile.h"
#include "UIFont.h"
#include "UIGraphics.h"
#include "UIImageView.h"
#include "_UIBarButtonItemView.h"

#include <QPainter>

#include <algorithm>

namespace {

// One tab: the item's image (its selected image while selected) over its title, in the bar's
// tint when selected and grey otherwise. The bar draws every tab in its own picture (one layer to
// composite rather than one per tab); the button takes the touches and keeps the state.
class UITabBarButton : public UIControl {
public:
  UITabBarButton(const UITabBarItemPtr &item, std::function<void()> tap) : m_item(item), m_tap(std::move(tap)) {}
  UITabBarItemPtr item() const { return m_item; }
  void run() {
    if (m_tap) m_tap();
  }

  // Draws the tab into `b`, its frame in the bar.
  void drawContentInRect(const CGRect &b) const {
    UIColorPtr colour = isSelected() ? tintColor() : UIColor::colorWithWhite(0.57, 1);
    if (!isEnabled()) colour = colour->colorWithAlphaComponent(0.4);
    QVariantMap attributes = m_item->effectiveTitleTextAttributes(state());
    if (!attributes.contains(NSFontAttributeName))
      attributes.insert(NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(UITabBar::kTitleFontSize)));
    if (!attributes.contains(NSForegroundColorAttributeName))
      attributes.insert(NSForegroundColorAttributeName, QVariant::fromValue(colour));
    const QString title = m_item->title();
    const CGSize textSize = title.isEmpty() ? CGSizeZero : sizeWithAttributes(title, attributes);
    UIImagePtr image = isSelected() && m_item->selectedImage() ? m_item->selectedImage() : m_item->image();
    if (image) {
      const CGSize size = image->size();
      const UIEdgeInsets insets = m_item->imageInsets();
      const CGFloat imageBottom = title.isEmpty() ? b.size.height : b.size.height - textSize.height - 3;
      CGRect rect{{b.origin.x + std::round((b.size.width - size.width) / 2),
                   b.origin.y + std::round((imageBottom - size.height) / 2) + 1},
                  size};
      rect.origin.x += insets.left - insets.right;
      rect.origin.y += insets.top - insets.bottom;
      if (image->renderingMode() != UIImageRenderingModeAlwaysOriginal)
        image = UIImage::imageWithCGImage(std::make_shared<CGImage>(UIImageView::templatePixels(*image, colour)),
                                          image->scale());
      image->drawInRect(rect);
    }
    if (!title.isEmpty()) {
      const CGFloat y = image ? b.size.height - textSize.height - 2 : (b.size.height - textSize.height) / 2;
      drawInRect(
          title,
          CGRectMake(b.origin.x + (b.size.width - textSize.width) / 2, b.origin.y + y, textSize.width, textSize.height),
          attributes);
    }
  }
  void tintColorDidChange() override { redrawBar(); }
  void redrawBar() const {
    if (const UIViewPtr bar = superview()) bar->setNeedsDisplay();
  }

protected:
  void stateDidChange() override { redrawBar(); }
  // A tab reads as a button named by its item (what it says, else its title), selected when it is.
  bool ownIsAccessibilityElement() const override { return accessibilityElementUnlessSet(); }
  QString ownAccessibilityLabel() const override {
    if (const auto &label = accessibilitySettings().label) return *label;
    if (QString label = m_item->accessibilityLabel(); !label.isEmpty()) return label;
    if (!m_item->title().isEmpty()) return m_item->title();
    return m_item->image() ? m_item->image()->accessibilityLabel() : QString();
  }
  UIAccessibilityTraits ownAccessibilityTraits() const override {
    return accessibilitySettings().traits.value_or(UIAccessibilityTraitButton | accessibilityStateTraits());
  }

private:
  UITabBarItemPtr m_item;
  std::function<void()> m_tap;
};

} // namespace

UITabBar::UITabBar(const CGRect &frame) : UIView(frame) { setContentMode(UIViewContentModeRedraw); }

UITabBar::~UITabBar() {
  for (const auto &item : m_items)
    item->removeChangeObserver(m_watchToken.get());
}

void UITabBar::setItemsAnimated(const std::vector<UITabBarItemPtr> &items, bool animated) {
  std::vector<UITabBarItemPtr> next;
  for (const auto &item : items)
    if (item && std::find(next.begin(), next.end(), item) == next.end()) next.push_back(item);
  if (next == m_items) return;
  for (const auto &item : m_items)
    item->removeChangeObserver(m_watchToken.get());
  m_items = std::move(next);
  if (const auto selected = m_selectedItem.lock();
      selected && std::find(m_items.begin(), m_items.end(), selected) == m_items.end())
    m_selectedItem.reset();
  rebuild(animated);
}

void UITabBar::rebuild(bool animated) {
  for (const UIViewPtr &b : m_buttons)
    b->removeFromSuperview();
  m_buttons.clear();
  setNeedsDisplay();
  for (const auto &item : m_items) {
    auto button = std::make_shared<UITabBarButton>(
        item, [this, token = std::weak_ptr<int>(m_watchToken), weak = std::weak_ptr<UITabBarItem>(item)] {
          if (const auto i = weak.lock(); i && token.lock()) tapItem(i);
        });
    button->addTargetActionForControlEvents(
        std::shared_ptr<void>(button, button.get()), QStringLiteral("_tapped:"),
        [](const std::shared_ptr<void> &target, const UIControlPtr &, const std::shared_ptr<UIEvent> &) {
          static_cast<UITabBarButton *>(target.get())->run();
        },
        UIControlEventTouchUpInside);
    item->addChangeObserver(m_watchToken, [weak = std::weak_ptr<UITabBarButton>(button)](const QString &, bool) {
      if (const auto b = weak.lock()) {
        b->setEnabled(b->item()->isEnabled());
        b->redrawBar();
      }
    });
    button->setEnabled(item->isEnabled());
    m_buttons.push_back(button);
    addSubview(button);
  }
  updateSelection();
  platform::relayoutBar(*this, animated, kTransitionDuration);
}

void UITabBar::setSelectedItem(const UITabBarItemPtr &item) {
  if (item && std::find(m_items.begin(), m_items.end(), item) == m_items.end())
    m_selectedItem.reset();
  else
    m_selectedItem = item;
  updateSelection();
}

void UITabBar::updateSelection() {
  const auto selected = m_selectedItem.lock();
  for (const UIViewPtr &v : m_buttons) {
    const auto button = std::static_pointer_cast<UITabBarButton>(v);
    button->setSelected(button->item() == selected);
  }
}

void UITabBar::tapItem(const UITabBarItemPtr &item) {
  if (!item || !item->isEnabled() || std::find(m_items.begin(), m_items.end(), item) == m_items.end()) return;
  const auto self = std::static_pointer_cast<UITabBar>(shared_from_this());
  const auto delegate = m_delegate.lock();
  if (delegate && !delegate->shouldSelectItem(self, item)) return;
  setSelectedItem(item);
  if (delegate) delegate->didSelectItem(self, item);
}

void UITabBar::setBarStyle(UIBarStyle style) {
  m_barStyle = style;
  setNeedsDisplay();
}

void UITabBar::setTranslucent(bool translucent) {
  m_translucent = translucent;
  setNeedsDisplay();
}

void UITabBar::setBarTintColor(const UIColorPtr &color) {
  m_barTintColor = color;
  setNeedsDisplay();
}

CGSize UITabBar::sizeThatFits(const CGSize &size) const {
  return {size.width > 0 ? size.width : bounds().size.width, kHeight};
}

void UITabBar::layoutSubviews() {
  const CGRect b = bounds();
  if (m_buttons.empty()) return;
  const auto n = CGFloat(m_buttons.size());
  // Tablets centre buttons of at most the cap; phones spread them over the whole width.
  const bool pad = UIDeviceProfile::current().idiom == UIUserInterfaceIdiomPad;
  const CGFloat width = pad ? std::min(b.size.width / n, kMaxItemWidth) : b.size.width / n;
  const CGFloat x0 = (b.size.width - width * n) / 2;
  for (std::size_t i = 0; i < m_buttons.size(); ++i) {
    const CGRect frame =
        CGRectMake(std::round(x0 + width * CGFloat(i)), 0,
                   std::round(x0 + width * CGFloat(i + 1)) - std::round(x0 + width * CGFloat(i)), b.size.height);
    if (frame == m_buttons[i]->frame()) continue;
    m_buttons[i]->setFrame(frame);
    setNeedsDisplay(); // the tabs are drawn in the bar's picture
  }
}

void UITabBar::drawRect(const CGRect &) {
  const CGRect b = bounds();
  const QColor fill = platform::barBackgroundColor(m_barStyle, m_translucent, m_barTintColor)->toQColor();
  const QColor line = platform::barHairlineColor(m_barStyle)->toQColor();
  const CGFloat thickness = platform::hairlineThickness();
  UIGraphicsGetCurrentContext()->draw([&](QPainter &p) {
    p.fillRect(QRectF(0, 0, b.size.width, b.size.height), fill);
    p.fillRect(QRectF(0, 0, b.size.width, thickness), line);
  });
  for (const UIViewPtr &v : m_buttons)
    if (!v->isHidden()) std::static_pointer_cast<UITabBarButton>(v)->drawContentInRect(v->frame());
}

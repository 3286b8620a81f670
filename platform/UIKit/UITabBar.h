#pragma once
// The bar of tabs along the bottom of a tab bar controller: one button per item, side by side,
// the selected one in the tint colour. 49 points tall.

#include "UIBarCommon.h"
#include "UITabBarItem.h"

class UITabBar;
using UITabBarPtr = std::shared_ptr<UITabBar>;

class UITabBarDelegate {
public:
  virtual ~UITabBarDelegate() = default;
  // Sent after a tap selected an item (also the already selected one), never for programmatic
  // selection.
  virtual void didSelectItem(const UITabBarPtr &tabBar, const UITabBarItemPtr &item) { (void)tabBar, (void)item; }
  // Platform layer: asked before a tap selects an item, so that a tab bar controller can refuse.
  virtual bool shouldSelectItem(const UITabBarPtr &tabBar, const UITabBarItemPtr &item) {
    (void)tabBar, (void)item;
    return true;
  }
};

class UITabBar : public UIView {
public:
  explicit UITabBar(const CGRect &frame = CGRectZero);
  ~UITabBar() override;

  std::vector<UITabBarItemPtr> items() const { return m_items; }
  void setItems(const std::vector<UITabBarItemPtr> &items) { setItemsAnimated(items, false); }
  // A selected item that leaves the bar leaves nothing selected.
  void setItemsAnimated(const std::vector<UITabBarItemPtr> &items, bool animated);
  UITabBarItemPtr selectedItem() const { return m_selectedItem.lock(); }
  // An item not on the bar selects nothing. The delegate is not told.
  void setSelectedItem(const UITabBarItemPtr &item);

  std::weak_ptr<UITabBarDelegate> delegate() const { return m_delegate; }
  void setDelegate(const std::weak_ptr<UITabBarDelegate> &delegate) { m_delegate = delegate; }

  UIBarStyle barStyle() const { return m_barStyle; }
  void setBarStyle(UIBarStyle style);
  bool isTranslucent() const { return m_translucent; }
  void setTranslucent(bool translucent);
  UIColorPtr barTintColor() const { return m_barTintColor; }
  void setBarTintColor(const UIColorPtr &color);

  // Platform layer: the items' buttons, in item order (taps and frames in tests).
  std::vector<UIViewPtr> itemViews() const { return {m_buttons.begin(), m_buttons.end()}; }
  // The tapped item's selection, as a touch on its button does.
  void tapItem(const UITabBarItemPtr &item);

  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;
  // The background, the line along the top and every tab.
  void drawRect(const CGRect &rect) override;

  static constexpr CGFloat kHeight = 49;
  static constexpr CGFloat kMaxItemWidth = 110; // a tablet's buttons; phones spread theirs
  static constexpr CGFloat kTitleFontSize = 10;
  static constexpr double kTransitionDuration = 0.2;

private:
  void rebuild(bool animated);
  void updateSelection();

  std::vector<UITabBarItemPtr> m_items;
  std::vector<UIViewPtr> m_buttons;
  std::weak_ptr<UITabBarItem> m_selectedItem;
  std::weak_ptr<UITabBarDelegate> m_delegate;
  UIBarStyle m_barStyle = UIBarStyleDefault;
  bool m_translucent = true;
  UIColorPtr m_barTintColor;
  std::shared_ptr<int> m_watchToken = std::make_shared<int>(0);
};

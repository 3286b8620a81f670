#pragma once
// The bar across the top of a navigation stack: a stack of navigation items, of which the top one
// shows its title (or title view) in the middle, its left items (or a back button made from the
// item below) at the left and its right items at the right. 44 points tall, 32 on a phone in
// landscape. Its background comes from the bar tint, the style or an image per position and
// metrics; at the top of the screen (position top-attached) it reaches up under the status bar.

#include "UIBarCommon.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationItem.h"

#include <map>

class UINavigationBar;
using UINavigationBarPtr = std::shared_ptr<UINavigationBar>;
namespace platform {
class BarItemViews;
class BarImages;
}

class UINavigationBarDelegate : public UIBarPositioningDelegate {
public:
  virtual bool shouldPushItem(const UINavigationBarPtr &navigationBar, const UINavigationItemPtr &item) {
    (void)navigationBar, (void)item;
    return true;
  }
  virtual void didPushItem(const UINavigationBarPtr &navigationBar, const UINavigationItemPtr &item) {
    (void)navigationBar, (void)item;
  }
  // Asked before the top item goes (the back button's tap included); a navigation controller pops
  // its top controller here.
  virtual bool shouldPopItem(const UINavigationBarPtr &navigationBar, const UINavigationItemPtr &item) {
    (void)navigationBar, (void)item;
    return true;
  }
  virtual void didPopItem(const UINavigationBarPtr &navigationBar, const UINavigationItemPtr &item) {
    (void)navigationBar, (void)item;
  }
};

class UINavigationBar : public UIView, public UIBarPositioning {
public:
  explicit UINavigationBar(const CGRect &frame = CGRectZero);
  ~UINavigationBar() override;

  std::vector<UINavigationItemPtr> items() const { return m_items; }
  void setItems(const std::vector<UINavigationItemPtr> &items) { setItemsAnimated(items, false); }
  // Replaces the stack without asking the delegate.
  void setItemsAnimated(const std::vector<UINavigationItemPtr> &items, bool animated);
  UINavigationItemPtr topItem() const { return m_items.empty() ? nullptr : m_items.back(); }
  // The item below the top one: its back item (or title) makes the back button.
  UINavigationItemPtr backItem() const { return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2]; }
  // An item already on the stack is not pushed again (logged). The delegate may refuse.
  void pushNavigationItemAnimated(const UINavigationItemPtr &item, bool animated);
  // The popped item; null when the delegate refuses or only one item is left.
  UINavigationItemPtr popNavigationItemAnimated(bool animated);

  std::weak_ptr<UINavigationBarDelegate> delegate() const { return m_delegate; }
  void setDelegate(const std::weak_ptr<UINavigationBarDelegate> &delegate);
  // The delegate's positionForBar:, top when it does not say.
  UIBarPosition barPosition() const override;

  UIBarStyle barStyle() const { return m_barStyle; }
  void setBarStyle(UIBarStyle style);
  bool isTranslucent() const { return m_translucent; }
  void setTranslucent(bool translucent);
  UIColorPtr barTintColor() const { return m_barTintColor; }
  void setBarTintColor(const UIColorPtr &color);
  // Font and colour of the title (NSFontAttributeName, NSForegroundColorAttributeName); what is
  // not given stays the default (bold 17, black or white by style).
  QVariantMap titleTextAttributes() const { return m_titleTextAttributes; }
  void setTitleTextAttributes(const QVariantMap &attributes);
  // Background images per position and metrics; a position without one falls back to Any, and
  // compact metrics to the default ones.
  void setBackgroundImageForBarPositionBarMetrics(const UIImagePtr &image, UIBarPosition position,
                                                  UIBarMetrics metrics);
  UIImagePtr backgroundImageForBarPositionBarMetrics(UIBarPosition position, UIBarMetrics metrics) const;
  void setBackgroundImageForBarMetrics(const UIImagePtr &image, UIBarMetrics metrics) {
    setBackgroundImageForBarPositionBarMetrics(image, UIBarPositionAny, metrics);
  }
  UIImagePtr backgroundImageForBarMetrics(UIBarMetrics metrics) const {
    return backgroundImageForBarPositionBarMetrics(UIBarPositionAny, metrics);
  }
  // The line under the bar; null: the default hairline.
  UIImagePtr shadowImage() const { return m_shadowImage; }
  void setShadowImage(const UIImagePtr &image);

  // Compact when the bar is shorter than the default height.
  UIBarMetrics barMetrics() const;

  // Platform layer, for tests and callers finding the pieces: the back button, the title label
  // (hidden while a title view shows), the background view (first subview, holding the hairline).
  UIViewPtr backButtonView() const;
  UILabelPtr titleLabel() const { return m_titleLabel; }
  UIViewPtr backgroundView() const { return m_background; }
  UIImageViewPtr hairlineView() const { return m_hairline; }

  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;

  static constexpr CGFloat kDefaultHeight = 44;
  static constexpr CGFloat kCompactHeight = 32;
  static constexpr CGFloat kEdgeMargin = 6;  // item views from the bar's ends (views pad their content)
  static constexpr CGFloat kItemSpacing = 8; // between neighbouring item views
  static constexpr CGFloat kTitleFontSize = 17;
  static constexpr double kTransitionDuration = 0.3;
  // A back title wider than this share of the bar becomes "Back".
  static constexpr CGFloat kBackTitleShare = 0.33;

protected:
  CALayerPtr makeLayer() const override;
  // Shown again: the top item's bar button items are this bar's once more.
  void didChangeHidden() override;

private:
  void itemsChanged(bool animated);
  void watch(const UINavigationItemPtr &item);
  void backTapped();
  QString backTitle(const UINavigationItemPtr &back, const QVariantMap &attributes) const;
  // Places the side's item views from the edge inwards; answers the inner edge reached.
  CGFloat layoutSide(const std::vector<UIBarButtonItemPtr> &items, bool right, CGFloat edge,
                     std::vector<UIViewPtr> &shown);

  std::vector<UINavigationItemPtr> m_items;
  std::weak_ptr<UINavigationBarDelegate> m_delegate;
  UIBarStyle m_barStyle = UIBarStyleDefault;
  bool m_translucent = true;
  UIColorPtr m_barTintColor;
  QVariantMap m_titleTextAttributes;
  std::unique_ptr<platform::BarImages> m_backgrounds;
  UIImagePtr m_shadowImage;
  UIImageViewPtr m_background;
  UIImageViewPtr m_hairline;
  UILabelPtr m_titleLabel;
  UIViewPtr m_titleView;          // the top item's title view now shown
  std::vector<UIViewPtr> m_shown; // item views now on the bar
  std::unique_ptr<platform::BarItemViews> m_itemViews;
  std::shared_ptr<UIBarButtonItem> m_backButtonItem; // stands for the back item's back button
  std::shared_ptr<int> m_watchToken = std::make_shared<int>(0);
};

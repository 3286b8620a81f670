#pragma once
// A bar of bar button items, usually along the bottom of a screen. Each item that shows something
// is a subview, in item order: custom views keep their width (or take the item's), buttons fit
// their content (or take the item's width), fixed spaces take their width without a view, and
// flexible spaces share what is left. 44 points tall, 32 on a phone in landscape.

#include "UIBarButtonItem.h"

#include <map>

class UIToolbar;
using UIToolbarPtr = std::shared_ptr<UIToolbar>;
namespace platform {
class BarItemViews;
class BarImages;
}

class UIToolbarDelegate : public UIBarPositioningDelegate {};

class UIToolbar : public UIView, public UIBarPositioning {
public:
  explicit UIToolbar(const CGRect &frame = CGRectZero);
  ~UIToolbar() override;

  std::vector<UIBarButtonItemPtr> items() const { return m_items; }
  void setItems(const std::vector<UIBarButtonItemPtr> &items) { setItemsAnimated(items, false); }
  // Animated: the new items dissolve in over the old ones.
  void setItemsAnimated(const std::vector<UIBarButtonItemPtr> &items, bool animated);

  std::weak_ptr<UIToolbarDelegate> delegate() const { return m_delegate; }
  void setDelegate(const std::weak_ptr<UIToolbarDelegate> &delegate);
  // The delegate's positionForBar:; Any without one (drawn as a bottom bar).
  UIBarPosition barPosition() const override;

  UIBarStyle barStyle() const { return m_barStyle; }
  void setBarStyle(UIBarStyle style);
  bool isTranslucent() const { return m_translucent; }
  void setTranslucent(bool translucent);
  UIColorPtr barTintColor() const { return m_barTintColor; }
  void setBarTintColor(const UIColorPtr &color);
  // Background images per position (UIToolbarPosition) and metrics; a position without one falls
  // back to Any, and compact metrics to the default ones.
  void setBackgroundImageForToolbarPositionBarMetrics(const UIImagePtr &image, UIToolbarPosition position,
                                                      UIBarMetrics metrics);
  UIImagePtr backgroundImageForToolbarPositionBarMetrics(UIToolbarPosition position, UIBarMetrics metrics) const;
  // The line along the edge facing the content (the top of a bottom bar); null: the hairline.
  void setShadowImageForToolbarPosition(const UIImagePtr &image, UIToolbarPosition position);
  UIImagePtr shadowImageForToolbarPosition(UIToolbarPosition position) const;

  // Compact when the bar is shorter than the default height.
  UIBarMetrics barMetrics() const;

  CGSize sizeThatFits(const CGSize &size) const override;
  // Places the item views; safe to run again within a subclass's layout.
  void layoutSubviews() override;
  // The background (image or colour) and the shadow line.
  void drawRect(const CGRect &rect) override;

  static constexpr CGFloat kDefaultHeight = 44;
  static constexpr CGFloat kEdgeMargin = 6;  // item views from the bar's ends (views pad their content)
  static constexpr CGFloat kItemSpacing = 8; // between neighbouring items that are not spaces
  static constexpr double kTransitionDuration = 0.2;

private:
  void changed(bool animated);

  std::vector<UIBarButtonItemPtr> m_items;
  std::weak_ptr<UIToolbarDelegate> m_delegate;
  UIBarStyle m_barStyle = UIBarStyleDefault;
  bool m_translucent = true;
  UIColorPtr m_barTintColor;
  std::unique_ptr<platform::BarImages> m_backgrounds;
  std::map<NSInteger, UIImagePtr> m_shadows;
  std::vector<UIViewPtr> m_shown;
  std::unique_ptr<platform::BarItemViews> m_itemViews;
  std::shared_ptr<int> m_watchToken = std::make_shared<int>(0);
};

#pragma once
// A row of image buttons that acts as a segmented control: tapping one selects it and runs the
// action registered for its index, if any. The view sizes itself to its buttons.

#include "Shell/Controls/EDSimpleButton.h"

#include "UIKit/UIView.h"

#include <functional>
#include <memory>
#include <vector>

struct EDPadding {
  CGFloat horizontal = 0;
  CGFloat vertical = 0;
};
inline EDPadding EDPaddingMake(CGFloat horizontal, CGFloat vertical) { return {horizontal, vertical}; }

class EDSimpleSegmentedView;
using EDSimpleSegmentedViewPtr = std::shared_ptr<EDSimpleSegmentedView>;

class EDSimpleSegmentedView : public UIView {
public:
  using Callback = std::function<void(const EDSimpleSegmentedViewPtr &view)>;

  // initWithImages:padding:equalizeButtonSizes:. Each button is at least 36 by 28 points unless
  // the sizes are equalised: then each is the widest image plus the horizontal padding by the
  // tallest plus the vertical one.
  EDSimpleSegmentedView(const std::vector<UIImagePtr> &images, EDPadding padding, bool equalizeButtonSizes);
  // initWithImages:: a padding of 8 by 8, sizes not equalised.
  explicit EDSimpleSegmentedView(const std::vector<UIImagePtr> &images)
      : EDSimpleSegmentedView(images, EDPaddingMake(8, 8), false) {}
  // initWithFrame:: no images; the frame is not used.
  explicit EDSimpleSegmentedView(const CGRect & /*frame*/ = CGRectZero)
      : EDSimpleSegmentedView(std::vector<UIImagePtr>()) {}

  const std::vector<std::shared_ptr<EDSimpleButton>> &items() const { return m_items; }
  // One per item; empty until an action is registered for that index.
  const std::vector<Callback> &callbacks() const { return m_callbacks; }

  // The target is held weakly: once it has gone, a tap only selects. A null target, an empty
  // action, a responder that cannot perform the action or an index outside the items is ignored.
  void addTargetActionSelectedIndex(const UIActionTargetPtr &target, const QString &action, int index);

  int selectedIndex() const { return m_selectedIndex; }
  // Deselects every item, then selects the one at the index (none when outside the items).
  void setSelectedIndex(int index);
  void itemTapped(const UIButtonPtr &button);

  CGFloat itemSpacing() const { return m_itemSpacing; }
  void setItemSpacing(CGFloat spacing);
  UIEdgeInsets contentInsets() const { return m_contentInsets; }
  void setContentInsets(const UIEdgeInsets &insets);

  void layoutSubviews() override;
  void didMoveToSuperview() override;

  static constexpr CGFloat kMinimumItemWidth = 36;
  static constexpr CGFloat kMinimumItemHeight = 28;

private:
  // A view takes subviews once it is shared: the buttons go in at the first placement or layout.
  void attachSubviews();

  std::vector<std::shared_ptr<EDSimpleButton>> m_items;
  std::vector<Callback> m_callbacks;
  int m_selectedIndex = 0;
  CGFloat m_itemSpacing = 0;
  UIEdgeInsets m_contentInsets{};
};

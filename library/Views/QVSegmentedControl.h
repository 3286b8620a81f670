#pragma once
// A segmented control of one button per segment: multiple or empty selection, fonts per segment
// and state, tags per segment, and one background image for the whole control cut into a slice
// per segment, with optional dividers between segments. Its interface follows the platform's
// segmented control.

#include "UIKit/UIButton.h"

#include <array>
#include <set>
#include <variant>
#include <vector>

class QVSegmentedControl;
using QVSegmentedControlPtr = std::shared_ptr<QVSegmentedControl>;

// A segment's button, carrying its fonts per state and told of its highlight changes.
class QVSegmentButton : public UIButton {
public:
  QVSegmentButton() : UIButton(UIButtonTypeCustom, CGRectZero) {}
  void setHighlighted(bool highlighted) override;
  // Normal, highlighted, disabled, selected.
  std::array<UIFontPtr, 4> fonts;
  UIControlState fontState = UIControlStateNormal;
  // The control's observation; cleared when the segment leaves the control.
  std::function<void(QVSegmentButton &)> highlightObserver;
};
using QVSegmentButtonPtr = std::shared_ptr<QVSegmentButton>;

class QVSegmentedControl : public UIControl {
public:
  // A title or an image; anything else makes no segment.
  using Item = std::variant<std::monostate, QString, UIImagePtr>;

  // initWithItems:controlEvents: (taps count on touch down unless told). The segments are made
  // once the control is shared, as a view touches its layer only then.
  static QVSegmentedControlPtr segmentedControlWithItems(const std::vector<Item> &items,
                                                         UIControlEvents controlEvents = UIControlEventTouchDown);
  // initWithCoder:: no items, touch down.
  QVSegmentedControl();
  ~QVSegmentedControl() override;

  // 30 for the bar style (2), 44 for the others.
  static CGFloat defaultHeightForStyle(NSInteger style) { return style == 2 ? 30 : 44; }

  NSInteger segmentedControlStyle() const { return m_style; }
  void setSegmentedControlStyle(NSInteger style);
  bool isMomentary() const { return m_momentary; }
  void setMomentary(bool momentary) { m_momentary = momentary; }
  // Kept for the interface; nothing is drawn with it.
  UIColorPtr segmentTintColor() const { return m_tintColor; }
  void setSegmentTintColor(const UIColorPtr &color) { m_tintColor = color; }
  UIColorPtr textSelectedColor() const { return m_textSelectedColor; }
  void setTextSelectedColor(const UIColorPtr &color) { m_textSelectedColor = color; }
  UIColorPtr textNormalColor() const { return m_textNormalColor; }
  void setTextNormalColor(const UIColorPtr &color) { m_textNormalColor = color; }
  UIFontPtr startingFont() const { return m_startingFont; }
  void setStartingFont(const UIFontPtr &font) { m_startingFont = font; }
  const std::vector<Item> &items() const { return m_items; }

  NSUInteger numberOfSegments() const { return m_buttons.size(); }
  const std::vector<QVSegmentButtonPtr> &segmentButtons() const { return m_buttons; }
  void insertSegmentWithTitleAtIndex(const QString &title, NSUInteger index, bool animated);
  void insertSegmentWithImageAtIndex(const UIImagePtr &image, NSUInteger index, bool animated);
  void removeSegmentAtIndex(NSUInteger index, bool animated);
  void removeAllSegments();

  void setTitleForSegmentAtIndex(const QString &title, NSUInteger index);
  QString titleForSegmentAtIndex(NSUInteger index) const;
  void setImageForSegmentAtIndex(const UIImagePtr &image, NSUInteger index);
  UIImagePtr imageForSegmentAtIndex(NSUInteger index) const;
  void setImageForStateForSegmentAtIndex(const UIImagePtr &image, UIControlState state, NSUInteger index);
  void setTitleColorForStateForSegmentAtIndex(const UIColorPtr &color, UIControlState state, NSUInteger index);
  void setTitleShadowColorForStateForSegmentAtIndex(const UIColorPtr &color, UIControlState state, NSUInteger index);
  void setTitleFontForSegmentAtIndex(const UIFontPtr &font, NSUInteger index);
  // Highlighted, disabled and selected have their own font; any other state sets the normal one.
  void setTitleFontForStateForSegmentAtIndex(const UIFontPtr &font, UIControlState state, NSUInteger index);
  UILabelPtr titleLabelForSegmentAtIndex(NSUInteger index) const;
  void setAccessibilityLabelForSegmentAtIndex(const QString &label, NSUInteger index);
  void setTagForSegmentAtIndex(NSInteger tag, NSUInteger index);
  NSInteger tagForSegmentAtIndex(NSUInteger index) const;
  // NSNotFound when no segment has the tag.
  NSInteger segmentIndexForSegmentWithTag(NSInteger tag) const;
  void setWidthForSegmentAtIndex(CGFloat width, NSUInteger index);
  CGFloat widthForSegmentAtIndex(NSUInteger index) const;
  void setContentOffsetForSegmentAtIndex(CGSize offset, NSUInteger index);
  CGSize contentOffsetForSegmentAtIndex(NSUInteger index) const;
  void setEnabledForSegmentAtIndex(bool enabled, NSUInteger index);
  bool isEnabledForSegmentAtIndex(NSUInteger index) const;

  const std::set<NSUInteger> &selectedSegmentIndices() const { return m_selected; }
  void setSelectedSegmentIndices(const std::set<NSUInteger> &indices);
  // -1 with multiple selection; else the lowest selected index, NSNotFound for none.
  NSInteger selectedSegmentIndex() const;
  void setSelectedSegmentIndex(NSInteger index);
  NSInteger lastPressedSegmentIndex() const { return m_lastPressed; }
  bool allowsMultipleSelection() const { return m_allowsMultiple; }
  void setAllowsMultipleSelection(bool allows);
  bool allowsEmptySelection() const { return m_allowsEmpty; }
  void setAllowsEmptySelection(bool allows);

  // Only the normal and selected states are kept.
  void setBackgroundImageForState(const UIImagePtr &image, UIControlState state);
  UIImagePtr backgroundImageForState(UIControlState state) const;
  UIImagePtr dividerImage() const { return m_divider; }
  void setDividerImage(const UIImagePtr &image);
  void setAdjustsImageWhenHighlighted(bool adjusts);

  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;

  // A segment button reported its control event.
  void tappedSegment(const QVSegmentButtonPtr &button);
  // The whole-control background for the normal or selected state at the bounds' size.
  UIImagePtr controllerImageForState(UIControlState state) const;
  void updateAppearance();

private:
  void makeSegments();
  QVSegmentButtonPtr makeButton();
  void updateFontForButton(QVSegmentButton &button, bool forced) const;
  void align();
  void insertButton(const QVSegmentButtonPtr &button, const Item &item, NSUInteger index);
  QVSegmentButton *at(NSUInteger index) const { return index < m_buttons.size() ? m_buttons[index].get() : nullptr; }
  void highlightChanged(QVSegmentButton &button) const;
  // Ends the observation and the tap registration of a button leaving the control.
  static void release(QVSegmentButton &button);

  std::vector<Item> m_items;
  std::vector<QVSegmentButtonPtr> m_buttons;
  UIImagePtr m_background, m_backgroundSelected, m_divider;
  UIColorPtr m_textSelectedColor, m_textNormalColor, m_tintColor;
  std::set<NSUInteger> m_selected;
  NSInteger m_lastPressed = -1;
  bool m_allowsMultiple = false, m_allowsEmpty = false, m_momentary = false;
  UIControlEvents m_controlEvents = UIControlEventTouchDown;
  NSInteger m_style = 0;
  UIFontPtr m_startingFont;
};

#pragma once
// A row of segments, each a title or an image, at most one selected. Each segment is a view of
// its own (readable through `segments`) that draws its content; the control draws the segments'
// backgrounds and the dividers: its own outlined look in the tint colour, or the background and
// divider images given for the segments' states.

#include "NSAttributedString.h"
#include "UIBarCommon.h"
#include "UIControl.h"
#include "UIFont.h"
#include "UIImage.h"

#include <QVariantList>
#include <QVariantMap>

#include <map>

inline constexpr NSInteger UISegmentedControlNoSegment = -1;

class UISegmentedControl;
using UISegmentedControlPtr = std::shared_ptr<UISegmentedControl>;

// One segment's view: its content and state. Not interactive; touches go to the control.
class UISegment : public UIView {
public:
  explicit UISegment(const std::weak_ptr<UISegmentedControl> &control);

  QString title() const { return m_title; }
  UIImagePtr image() const { return m_image; }
  bool isEnabled() const { return m_enabled; }
  bool isSelected() const { return m_selected; }
  bool isHighlighted() const { return m_highlighted; }
  // The control state the segment draws in.
  UIControlState state() const;
  // The content's size in its title attributes (or the image's), offset not included.
  CGSize contentSize() const;
  void drawRect(const CGRect &rect) override;

protected:
  // Each segment is a button of its own, saying its title or its image's label.
  bool ownIsAccessibilityElement() const override { return accessibilityElementUnlessSet(); }
  QString ownAccessibilityLabel() const override;
  UIAccessibilityTraits ownAccessibilityTraits() const override;

private:
  friend class UISegmentedControl;
  void changed();

  std::weak_ptr<UISegmentedControl> m_control;
  QString m_title;
  UIImagePtr m_image;
  CGFloat m_width = 0; // 0: shared out
  CGSize m_contentOffset;
  bool m_enabled = true;
  bool m_selected = false;
  bool m_highlighted = false;
};
using UISegmentPtr = std::shared_ptr<UISegment>;

class UISegmentedControl : public UIControl {
public:
  explicit UISegmentedControl(const CGRect &frame = CGRectZero);
  // initWithItems:: QString and UIImagePtr items; anything else makes no segment. The frame is
  // the size that fits at 0, 0.
  static UISegmentedControlPtr segmentedControlWithItems(const QVariantList &items);

  NSUInteger numberOfSegments() const { return m_segments.size(); }
  // The index is brought within 0 ... numberOfSegments. The selection stays on its segment.
  void insertSegmentWithTitleAtIndexAnimated(const QString &title, NSUInteger index, bool animated);
  void insertSegmentWithImageAtIndexAnimated(const UIImagePtr &image, NSUInteger index, bool animated);
  // Removing the selected segment leaves none selected.
  void removeSegmentAtIndexAnimated(NSUInteger index, bool animated);
  void removeAllSegments();

  // Per-segment values; an index out of range is ignored (getters answer nothing).
  void setTitleForSegmentAtIndex(const QString &title, NSUInteger index);
  QString titleForSegmentAtIndex(NSUInteger index) const;
  void setImageForSegmentAtIndex(const UIImagePtr &image, NSUInteger index);
  UIImagePtr imageForSegmentAtIndex(NSUInteger index) const;
  // 0: the segment shares the width left by the segments that have one.
  void setWidthForSegmentAtIndex(CGFloat width, NSUInteger index);
  CGFloat widthForSegmentAtIndex(NSUInteger index) const;
  void setContentOffsetForSegmentAtIndex(const CGSize &offset, NSUInteger index);
  CGSize contentOffsetForSegmentAtIndex(NSUInteger index) const;
  void setEnabledForSegmentAtIndex(bool enabled, NSUInteger index);
  bool isEnabledForSegmentAtIndex(NSUInteger index) const;

  // UISegmentedControlNoSegment (-1) when none is selected; an index out of range selects none.
  // Setting it sends no event.
  NSInteger selectedSegmentIndex() const { return m_selectedIndex; }
  void setSelectedSegmentIndex(NSInteger index);
  // A momentary control keeps no selection: a tap only highlights while the touch lasts.
  bool isMomentary() const { return m_momentary; }
  void setMomentary(bool momentary) { m_momentary = momentary; }

  // Images by state (normal, highlighted, selected, disabled and their combinations) and bar
  // metrics; the getters answer what was set for exactly those. A control outside a bar draws
  // with the default metrics' images: a segment's exact state, else its strongest part, else
  // normal; a divider's pair of states, else their selected and highlighted parts, else normal.
  void setBackgroundImageForStateBarMetrics(const UIImagePtr &image, UIControlState state, UIBarMetrics metrics);
  UIImagePtr backgroundImageForStateBarMetrics(UIControlState state, UIBarMetrics metrics) const;
  void setDividerImageForLeftSegmentStateRightSegmentStateBarMetrics(const UIImagePtr &image, UIControlState left,
                                                                     UIControlState right, UIBarMetrics metrics);
  UIImagePtr dividerImageForLeftSegmentStateRightSegmentStateBarMetrics(UIControlState left, UIControlState right,
                                                                        UIBarMetrics metrics) const;
  // Font and colour of titles by state; a state's attributes go over the normal state's.
  void setTitleTextAttributesForState(const QVariantMap &attributes, UIControlState state);
  QVariantMap titleTextAttributesForState(UIControlState state) const;
  // The attributes a segment's title is drawn with in a state, defaults filled in.
  QVariantMap titleAttributesInState(UIControlState state) const;

  // The segment views, in order (the platform's _segments).
  std::vector<UIViewPtr> segments() const { return {m_segments.begin(), m_segments.end()}; }
  // The segment whose frame holds the point (bounds space); -1 for none.
  NSInteger segmentIndexAtPoint(CGPoint point) const;

  // A touch highlights the enabled segment under it; lifting inside selects that one and sends
  // value-changed when the selection changes (always when momentary, the tapped segment being
  // selected while the actions run).
  bool beginTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;
  bool continueTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;
  void endTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;
  void cancelTrackingWithEvent(const std::shared_ptr<UIEvent> &event) override;

  void setEnabled(bool enabled) override;
  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;
  bool gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer> &recognizer) override {
    return !isOwnTap(recognizer);
  }
  void drawRect(const CGRect &rect) override;
  void tintColorDidChange() override;

  static constexpr CGFloat kDefaultHeight = 29;
  static constexpr CGFloat kContentPadding = 8; // each side of a segment's content
  static constexpr CGFloat kCornerRadius = 4;
  static constexpr double kAnimationDuration = 0.2;

private:
  UISegmentPtr makeSegment();
  NSInteger enabledSegmentUnder(const std::shared_ptr<UITouch> &touch);
  void setHighlightedSegment(NSInteger index);
  void insertSegment(const UISegmentPtr &segment, NSUInteger index, bool animated);
  void relayout(bool animated);
  void updateSegmentStates();
  CGFloat dividerWidth() const;
  UISegment *segmentAt(NSUInteger index) const { return index < m_segments.size() ? m_segments[index].get() : nullptr; }

  std::vector<UISegmentPtr> m_segments;
  NSInteger m_selectedIndex = UISegmentedControlNoSegment;
  NSInteger m_highlightedIndex = UISegmentedControlNoSegment;
  bool m_momentary = false;
  std::map<std::pair<UIControlState, NSInteger>, UIImagePtr> m_backgrounds;
  std::map<std::tuple<UIControlState, UIControlState, NSInteger>, UIImagePtr> m_dividers;
  std::map<UIControlState, QVariantMap> m_titleAttributes;
};

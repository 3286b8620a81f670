#pragma once
// The dark rounded bar of the highlight menu and the sharing sheet's menu: controls laid out
// evenly with thin separators between them and a small arrow pointing at the selection from above
// or below, drawn from sliced artwork. A callout button draws the pressed look of its segment.

#include "UIKit/UIButton.h"
#include "UIKit/UIView.h"

#include <memory>
#include <vector>

class QVCalloutButton;
using QVCalloutButtonPtr = std::shared_ptr<QVCalloutButton>;

class QVCalloutButton : public UIButton {
public:
  using UIButton::UIButton;
  // initWithFrame: — without image dimming or touch glow.
  static QVCalloutButtonPtr make(const CGRect &frame = CGRectZero);
  // The width of the bar's segment the button owns, set by the bar's layout.
  CGFloat highlightWidth() const { return m_highlightWidth; }
  void setHighlightWidth(CGFloat width) { m_highlightWidth = width; }
  // -1 not placed yet, 0 first, 1 middle, 2 last.
  NSInteger position() const { return m_position; }
  void setPosition(NSInteger position);
  CGRect backgroundRectForBounds(const CGRect &bounds) const override;

private:
  CGFloat m_highlightWidth = 0;
  NSInteger m_position = -1;
};

class QVCalloutBar;
using QVCalloutBarPtr = std::shared_ptr<QVCalloutBar>;

class QVCalloutBar : public UIView {
public:
  static constexpr CGFloat kHeight = 55;
  explicit QVCalloutBar(const CGRect &frame = CGRectZero);

  // The arrow tip's x in the bar; kept within the bar's ends when drawn.
  CGFloat arrowX() const { return m_arrowX; }
  void setArrowX(CGFloat x);
  // The arrow on top, pointing up at a target above.
  bool up() const { return m_up; }
  void setUp(bool up);
  const std::vector<UIViewPtr> &controls() const { return m_controls; }
  void setControls(const std::vector<UIViewPtr> &controls);

  static CGSize sizeThatFitsControls(const std::vector<UIViewPtr> &controls);
  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;
  void drawRect(const CGRect &rect) override;
  // The separators' x, as laid out (empty with fewer than two controls).
  std::vector<CGFloat> separatorPositions() const;

private:
  CGFloat m_arrowX = 0;
  bool m_up = false;
  std::vector<UIViewPtr> m_controls;
};

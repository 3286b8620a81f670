#pragma once
// A date label and a time label set right-aligned on the bottom edge, reporting the width they
// use.

#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>

class EDDateView;
using EDDateViewPtr = std::shared_ptr<EDDateView>;

class EDDateView : public UIView {
public:
  // initWithFrame:. Views are set up once shared: make them through the factory.
  static EDDateViewPtr viewWithFrame(const CGRect &frame = CGRectZero);
  explicit EDDateView(const CGRect &frame = CGRectZero);

  const UILabelPtr &dateLabel() const { return m_dateLabel; }
  const UILabelPtr &timeLabel() const { return m_timeLabel; }
  // The width the labels took at the last layout.
  CGFloat contentWidth() const { return m_contentWidth; }

  void layoutSubviews() override;
  // Lays out, then answers the width used and the time font's line height; the offer is unused.
  CGSize sizeThatFits(const CGSize &size) const override;

private:
  UILabelPtr m_dateLabel;
  UILabelPtr m_timeLabel;
  CGFloat m_contentWidth = 0;
};

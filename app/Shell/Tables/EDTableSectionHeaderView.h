#pragma once
// The plain section header of the application's lists: a light band with one label and a hairline
// above and below.

#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

class EDTableSectionHeaderView;
using EDTableSectionHeaderViewPtr = std::shared_ptr<EDTableSectionHeaderView>;

class EDTableSectionHeaderView : public UIView {
public:
  // Views take subviews only once they are shared: make() attaches them at once, a header made
  // otherwise when it is first placed or laid out.
  static EDTableSectionHeaderViewPtr make(const CGRect &frame);
  explicit EDTableSectionHeaderView(const CGRect &frame = CGRectZero);

  const std::shared_ptr<UILabel> &label() const { return m_label; }
  const UIViewPtr &topDivider() const { return m_topDivider; }
  const UIViewPtr &bottomDivider() const { return m_bottomDivider; }
  CGFloat xOffset() const { return m_xOffset; }
  void setXOffset(CGFloat xOffset);
  CGFloat rightPadding() const { return m_rightPadding; }
  void setRightPadding(CGFloat rightPadding);

  void layoutSubviews() override;
  void didMoveToSuperview() override;

private:
  void attachSubviews();

  std::shared_ptr<UILabel> m_label;
  UIViewPtr m_topDivider, m_bottomDivider;
  CGFloat m_xOffset = 0;
  CGFloat m_rightPadding = 0;
};

#pragma once
// A bold grey header label for grouped tables.

#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

class EDGroupedSectionHeaderView;
using EDGroupedSectionHeaderViewPtr = std::shared_ptr<EDGroupedSectionHeaderView>;

class EDGroupedSectionHeaderView : public UIView {
public:
  // Views take subviews only once they are shared: make() attaches the label at once, a header
  // made otherwise when it is first placed or laid out.
  static EDGroupedSectionHeaderViewPtr make(const CGRect &frame);
  explicit EDGroupedSectionHeaderView(const CGRect &frame = CGRectZero);

  const std::shared_ptr<UILabel> &label() const { return m_label; }

  void layoutSubviews() override;
  void didMoveToSuperview() override;

private:
  void attachSubviews();

  std::shared_ptr<UILabel> m_label;
};

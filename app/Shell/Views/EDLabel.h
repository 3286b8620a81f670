#pragma once
// A label whose text sits inside edge insets: message and header labels of many screens.

#include "UIKit/UIGeometry.h"
#include "UIKit/UILabel.h"

#include <memory>

class EDLabel;
using EDLabelPtr = std::shared_ptr<EDLabel>;

class EDLabel : public UILabel {
public:
  using UILabel::UILabel;

  UIEdgeInsets edgeInsets() const { return m_edgeInsets; }
  void setEdgeInsets(const UIEdgeInsets &insets);

  void drawTextInRect(const CGRect &rect) override;
  // The plain label's size for the same offer, grown by the insets.
  CGSize sizeThatFits(const CGSize &size) const override;

private:
  UIEdgeInsets m_edgeInsets = UIEdgeInsetsZero;
};

#pragma once
// The localized word "More" followed by a small triangle: the more button of the legacy course
// header.

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>

class EDMoreView;
using EDMoreViewPtr = std::shared_ptr<EDMoreView>;

class EDMoreView : public UIView {
public:
  // initWithFrame:. Views are set up once shared: make them through the factory.
  static EDMoreViewPtr viewWithFrame(const CGRect &frame = CGRectZero);
  explicit EDMoreView(const CGRect &frame = CGRectZero) : UIView(frame) {}

  const UILabelPtr &moreLabel() const { return m_moreLabel; }
  const UIImageViewPtr &moreImage() const { return m_moreImage; }

  // The label and the triangle take the flag too.
  void setHidden(bool hidden);

  // The label, the gap and the triangle side by side.
  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;

private:
  void finishInit();

  UILabelPtr m_moreLabel;
  UIImageViewPtr m_moreImage;
};

#pragma once
// A key-colour button between two hairlines, grey while pressed. The hairlines are made again at
// every layout so that they always span the current width.

#include "UIKit/UIButton.h"

class EDBorderedButton : public UIButton {
public:
  // initWithFrame:.
  static std::shared_ptr<EDBorderedButton> buttonWithFrame(const CGRect &frame = CGRectZero);
  // Only the frame: a view is configured once it is shared (see buttonWithFrame).
  explicit EDBorderedButton(const CGRect &frame = CGRectZero) : UIButton(UIButtonTypeCustom, frame) {}

  UIViewPtr topBorder() const { return m_topBorder; }
  UIViewPtr bottomBorder() const { return m_bottomBorder; }

  void layoutSubviews() override;
  void applyBorders();

private:
  UIViewPtr m_topBorder, m_bottomBorder;
};

#pragma once
// A view filled top to bottom with a gradient between two colours: the background of the
// placeholder a store page shows while it loads.

#include "UIKit/UIColor.h"
#include "UIKit/UIView.h"

class KUGradient : public UIView {
public:
  explicit KUGradient(const CGRect &frame = CGRectZero);

  const UIColorPtr &topColor() const { return m_top; }
  const UIColorPtr &bottomColor() const { return m_bottom; }
  void setColors(const UIColorPtr &top, const UIColorPtr &bottom);

  void drawRect(const CGRect &rect) override;

private:
  UIColorPtr m_top;
  UIColorPtr m_bottom;
};

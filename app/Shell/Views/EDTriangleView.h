#pragma once
// An upward-pointing filled triangle: the pointer of the assignment widget.

#include "UIKit/UIView.h"

#include <memory>

class EDTriangleView;
using EDTriangleViewPtr = std::shared_ptr<EDTriangleView>;

class EDTriangleView : public UIView {
public:
  // initWithFrame:. Views are set up once shared: make them through the factory.
  static EDTriangleViewPtr viewWithFrame(const CGRect &frame = CGRectZero);
  explicit EDTriangleView(const CGRect &frame = CGRectZero) : UIView(frame) {}

  // Black (the context's fill) when unset.
  UIColorPtr triangleColor() const { return m_triangleColor; }
  void setTriangleColor(const UIColorPtr &color);

  void drawRect(const CGRect &rect) override;

private:
  UIColorPtr m_triangleColor;
};

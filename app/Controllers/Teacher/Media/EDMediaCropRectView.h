#pragma once
// The crop screen's overlay: 60% black everywhere but the frame (a rectangle with a one-pixel
// white outline just outside it, or the circle inscribed in it); it takes no touches.

#include "UIKit/UIView.h"

#include <memory>

class EDMediaCropRectView : public UIView {
public:
  explicit EDMediaCropRectView(bool circularMode);

  bool circularMode() const { return m_circularMode; }
  void setCircularMode(bool circular) { m_circularMode = circular; }
  const UIViewPtr &borderView() const { return m_borderView; }
  CGRect cropRect() const { return m_cropRect; }
  // Rebuilds the mask and the outline.
  void setCropRect(const CGRect &rect);
  void setFrame(const CGRect &frame) override;

private:
  void rebuild();

  bool m_circularMode;
  UIViewPtr m_borderView;
  CGRect m_cropRect = CGRectZero;
};
using EDMediaCropRectViewPtr = std::shared_ptr<EDMediaCropRectView>;

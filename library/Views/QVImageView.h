#pragma once
// A plain view that draws one image into what it redraws.

#include "UIKit/UIImage.h"
#include "UIKit/UIView.h"

class QVImageView : public UIView {
public:
  explicit QVImageView(const CGRect &frame = CGRectZero) : UIView(frame) {}

  UIImagePtr image() const { return m_image; }
  // Does not ask for a redraw.
  void setImage(const UIImagePtr &image) { m_image = image; }

  void drawRect(const CGRect &rect) override;

private:
  UIImagePtr m_image;
};

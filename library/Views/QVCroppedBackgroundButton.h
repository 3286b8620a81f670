#pragma once
// A button whose background images are cut or tiled horizontally to its width, keeping their left
// and right caps, instead of being stretched.

#include "UIKit/UIButton.h"

#include <map>

class QVCroppedBackgroundButton : public UIButton {
public:
  explicit QVCroppedBackgroundButton(const CGRect &frame = CGRectZero);

  // For the normal, highlighted, disabled and selected states the full-size image is kept and cut
  // again whenever the width or the caps change.
  void setBackgroundImageForState(const UIImagePtr &image, UIControlState state) override;
  UIEdgeInsets capInsets() const { return m_capInsets; }
  // Only the left and right caps count: a change of the top or bottom alone is ignored.
  void setCapInsets(const UIEdgeInsets &insets);
  UIImagePtr normalImage() const { return fullSizeImage(UIControlStateNormal); }
  UIImagePtr highlightedImage() const { return fullSizeImage(UIControlStateHighlighted); }
  UIImagePtr disabledImage() const { return fullSizeImage(UIControlStateDisabled); }
  UIImagePtr selectedImage() const { return fullSizeImage(UIControlStateSelected); }

  void setFrame(const CGRect &frame) override;
  void layoutSubviews() override;

  // The image cut to the button's width; the image itself with both caps 0.
  UIImagePtr imageForSelfWidth(const UIImagePtr &image) const;
  void resizeImages();

private:
  UIImagePtr fullSizeImage(UIControlState state) const;

  std::map<UIControlState, UIImagePtr> m_fullSize;
  UIEdgeInsets m_capInsets{};
  CGFloat m_resizedWidth = 0;
};

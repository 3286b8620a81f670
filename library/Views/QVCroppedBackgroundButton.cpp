#include "Views/QVCroppedBackgroundButton.h"

#include "Views/UIImage+QVAdditions.h"

#include <cmath>

// Made in code, the button has no images yet to take over or cut.
QVCroppedBackgroundButton::QVCroppedBackgroundButton(const CGRect &frame) : UIButton(UIButtonTypeCustom, frame) {}

UIImagePtr QVCroppedBackgroundButton::fullSizeImage(UIControlState state) const {
  const auto it = m_fullSize.find(state);
  return it == m_fullSize.end() ? nullptr : it->second;
}

void QVCroppedBackgroundButton::setBackgroundImageForState(const UIImagePtr &image, UIControlState state) {
  if (state == UIControlStateNormal || state == UIControlStateHighlighted || state == UIControlStateDisabled ||
      state == UIControlStateSelected)
    m_fullSize[state] = image;
  UIButton::setBackgroundImageForState(imageForSelfWidth(image), state);
}

void QVCroppedBackgroundButton::setCapInsets(const UIEdgeInsets &insets) {
  if (insets.left == m_capInsets.left && insets.right == m_capInsets.right) return;
  m_capInsets = insets;
  resizeImages();
}

void QVCroppedBackgroundButton::setFrame(const CGRect &frame) {
  const CGFloat before = bounds().size.width;
  UIButton::setFrame(frame);
  if (bounds().size.width != before) resizeImages();
}

void QVCroppedBackgroundButton::layoutSubviews() {
  // A bounds change of width (which asks for layout) cuts the images again as well.
  if (bounds().size.width != m_resizedWidth) resizeImages();
  UIButton::layoutSubviews();
}

UIImagePtr QVCroppedBackgroundButton::imageForSelfWidth(const UIImagePtr &image) const {
  return QV::imageWithWidth(image, bounds().size.width, std::int32_t(m_capInsets.left),
                            std::int32_t(m_capInsets.right));
}

void QVCroppedBackgroundButton::resizeImages() {
  m_resizedWidth = bounds().size.width;
  if ((m_capInsets.left == 0 && m_capInsets.right == 0) || bounds().size.width == 0) return;
  for (const auto &[state, image] : m_fullSize)
    if (image) UIButton::setBackgroundImageForState(imageForSelfWidth(image), state);
}

#include "Shell/Controls/EDSimpleButton.h"

#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

EDSimpleButton::EDSimpleButton(UIButtonType type, const CGRect &frame) : UIButton(type, frame) {
  // The application's window carries the key colour; before there is one, the theme gives it.
  const auto app = UIApplication::sharedApplication();
  const auto window = app ? app->keyWindow() : nullptr;
  const UIColorPtr tint = window ? window->tintColor() : EDThemeNotebook::sharedTheme()->keyColor();
  setTintColor(tint);
  m_tintedColor = tint;
  m_selectedColor = tint->colorWithAlphaComponent(kSelectedAlpha);
  m_unselectedColor = UIColor::clearColor();
}

CALayerPtr EDSimpleButton::makeLayer() const {
  CALayerPtr layer = UIButton::makeLayer();
  layer->setCornerRadius(4);
  return layer;
}

void EDSimpleButton::setImageForState(const UIImagePtr &image, UIControlState state) {
  if (state == UIControlStateNormal && image) {
    const UIImagePtr templateImage = image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate);
    if (!m_controlStateHighlightedSetByUser) {
      const UIImagePtr faded = ED::imageWithAlpha(templateImage, kHighlightedImageAlpha);
      UIButton::setImageForState(faded ? faded->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr,
                                 UIControlStateHighlighted);
    }
    UIButton::setImageForState(templateImage, state);
    return;
  }
  if (state == UIControlStateHighlighted) m_controlStateHighlightedSetByUser = true;
  UIButton::setImageForState(image, state);
}

void EDSimpleButton::setSelected(bool selected) {
  m_isSelected = selected;
  UIView::animateWithDuration(kSelectionDuration, [this, selected] {
    if (selected) {
      if (backgroundColor() != m_selectedColor) m_unselectedColor = backgroundColor();
      setBackgroundColor(m_selectedColor);
    } else {
      setBackgroundColor(m_unselectedColor);
    }
  });
  tintColorDidChange();
}

void EDSimpleButton::tintColorDidChange() {
  UIButton::tintColorDidChange();
  if (!m_isSelected) return;
  const UIColorPtr tint = tintColor();
  setBackgroundColor(tint == m_tintedColor ? m_selectedColor : tint->colorWithAlphaComponent(kSelectedAlpha));
}

CGSize EDSimpleButton::sizeThatFits(const CGSize &size) const { return CGSizeMake(size.width + 5, size.height + 5); }

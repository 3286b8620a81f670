#include "Shell/Controls/EDBorderedButton.h"

#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"
#include "Views/UIColor+QVAdditions.h"
#include "Views/UIImage+QVAdditions.h"

std::shared_ptr<EDBorderedButton> EDBorderedButton::buttonWithFrame(const CGRect &frame) {
  auto button = std::make_shared<EDBorderedButton>(frame);
  button->setTitleColorForState(EDThemeNotebook::sharedTheme()->keyColor(), UIControlStateNormal);
  button->setBackgroundImageForState(QV::imageWithSolidColor(QV::colorWithHexValue(0xD9D9D9), CGSizeMake(1, 1)),
                                     UIControlStateHighlighted);
  return button;
}

void EDBorderedButton::layoutSubviews() {
  UIButton::layoutSubviews();
  applyBorders();
}

void EDBorderedButton::applyBorders() {
  if (m_topBorder) m_topBorder->removeFromSuperview();
  if (m_bottomBorder) m_bottomBorder->removeFromSuperview();
  const auto theme = EDThemeNotebook::sharedTheme();
  const CGRect b = bounds();
  const CGFloat d = -ED::onePixelForMainScreen();
  const CGFloat e = QVDeviceIsPhoneIdiom() ? 0 : d;
  const auto border = [&](CGFloat y) {
    auto view = std::make_shared<UIView>(CGRectMake(0, y, b.size.width, 1));
    view->layer()->addSublayer(theme->singlePixelHorizontalLineWithWidth(b.size.width));
    addSubview(view);
    return view;
  };
  m_topBorder = border(d);
  m_bottomBorder = border(CGRectGetMaxY(b) + e);
}

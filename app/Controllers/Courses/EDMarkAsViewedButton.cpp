#include "Controllers/Courses/EDMarkAsViewedButton.h"

#include "Foundation/NSLocalizedString.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

#include <algorithm>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDMarkAsViewedButton, {"titleLabel", [](const EDMarkAsViewedButton &o) { return o.titleLabel(); }});

namespace {
QString EDMarkAsViewedButton_viewedTitle() { return NSLocalizedString(QStringLiteral("Mark as Viewed")); }
QString EDMarkAsViewedButton_unviewedTitle() { return NSLocalizedString(QStringLiteral("Mark as Unviewed")); }
} // namespace

EDMarkAsViewedButton::EDMarkAsViewedButton(const CGRect &frame) : UIButton(frame) {}

EDMarkAsViewedButtonPtr EDMarkAsViewedButton::make(const CGRect &frame) {
  auto button = std::make_shared<EDMarkAsViewedButton>(frame);
  button->setUpButton();
  return button;
}

void EDMarkAsViewedButton::setUpButton() {
  setImageForState(UIImage::imageNamed(QStringLiteral("unviewed_full")), UIControlStateNormal);
  setTitleForState(EDMarkAsViewedButton_viewedTitle(), UIControlStateNormal);
  setTitleForState(EDMarkAsViewedButton_unviewedTitle(), UIControlStateSelected);
  setTitleColorForState(EDThemeNotebook::sharedTheme()->keyColor(), UIControlStateNormal);
  titleLabel()->setTextAlignment(NSTextAlignmentRight);
  titleLabel()->setFont(UIFont::systemFontOfSize(15));
  addTargetActionForControlEvents(std::static_pointer_cast<EDMarkAsViewedButton>(shared_from_this()),
                                  QStringLiteral("setState:"), &EDMarkAsViewedButton::setState,
                                  UIControlEventTouchUpInside);
}

void EDMarkAsViewedButton::setState() { setSelected(!isSelected()); }

void EDMarkAsViewedButton::setSelected(bool selected) {
  UIButton::setSelected(selected);
  setNeedsLayout();
}

UIFontPtr EDMarkAsViewedButton::font() const { return titleLabel()->font(); }

void EDMarkAsViewedButton::setFont(const UIFontPtr &font) {
  titleLabel()->setFont(font);
  setNeedsLayout();
}

bool EDMarkAsViewedButton::isLeftAligned() const { return titleLabel()->textAlignment() == NSTextAlignmentLeft; }

void EDMarkAsViewedButton::setIsLeftAligned(bool left) {
  titleLabel()->setTextAlignment(left ? NSTextAlignmentLeft : NSTextAlignmentRight);
  setNeedsLayout();
}

CGSize EDMarkAsViewedButton::sizeThatFits(const CGSize &) const {
  const QVariantMap attributes{{NSFontAttributeName, QVariant::fromValue(font())}};
  const CGSize viewed = sizeWithAttributes(EDMarkAsViewedButton_viewedTitle(), attributes);
  const CGSize unviewed = sizeWithAttributes(EDMarkAsViewedButton_unviewedTitle(), attributes);
  const UIImagePtr image = imageForState(UIControlStateNormal);
  const CGFloat width = std::max(viewed.width, unviewed.width) + (image ? image->size().width : 0) + 5;
  return {width, std::max<CGFloat>(24, viewed.height)};
}

void EDMarkAsViewedButton::layoutSubviews() {
  UIButton::layoutSubviews();
  const CGFloat w = bounds().size.width, h = bounds().size.height;
  const auto title = titleLabel();
  const auto image = imageView();
  if (isSelected()) {
    title->setFrame(bounds());
    if (image) image->setHidden(true);
    return;
  }
  title->sizeToFit();
  const CGFloat t = title->frame().size.width;
  const bool left = isLeftAligned();
  CGRect imageFrame = CGRectZero;
  if (image) {
    image->setHidden(false);
    const CGSize own = image->image() ? image->image()->size() : CGSizeZero;
    imageFrame = {{left ? 0 : w - t - 5 - own.width, h / 2 - own.height / 2}, own};
    image->setFrame(EDRectPixelAlignedOrigin(imageFrame));
  }
  const CGFloat x = left ? CGRectGetMaxX(image ? image->frame() : imageFrame) + 5 : w - t;
  title->setFrame(EDRectPixelAlignedOrigin({{x, 0}, {w - x, h}}));
}

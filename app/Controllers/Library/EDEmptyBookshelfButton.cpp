#include "Controllers/Library/EDEmptyBookshelfButton.h"

#include "CoreGraphics/CGPath.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <cmath>

namespace {

struct EDEmptyBookshelfButton_Look {
  CGSize size;
  CGFloat labelInsetX, labelInsetY, labelShortening;
  const char *messageKey;
  CGFloat lineHeight, fontSize;
  UIEdgeInsets titleInsets;
  CGFloat capBottom;
};

const EDEmptyBookshelfButton_Look &EDEmptyBookshelfButton_look() {
  static const EDEmptyBookshelfButton_Look tablet{{240, 200},        22, 8, 12, "Bookshelf_Empty_Shelf_Message", 24, 18,
                                                  {-24, 12, 12, 12}, 12};
  static const EDEmptyBookshelfButton_Look phone{
      {190, 128}, 17, 6, 8, "Bookshelf_Empty_Shelf_Message_Phone", 19, 14, {8, 12, 8, 12}, 9};
  return QVDeviceIsPadIdiom() ? tablet : phone;
}

CAMediaTimingFunctionPtr EDEmptyBookshelfButton_easeInOut() {
  return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
}

void EDEmptyBookshelfButton_fade(CALayer &layer, double from, double to, double duration) {
  layer.setOpacity(float(to));
  auto fade = CABasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
  fade->setFromValue(from);
  fade->setToValue(to);
  fade->setDuration(duration);
  fade->setTimingFunction(EDEmptyBookshelfButton_easeInOut());
  layer.addAnimationForKey(fade, QStringLiteral("opacity"));
}

} // namespace

EDEmptyBookshelfButton::EDEmptyBookshelfButton(const CGRect &frame) : UIButton(UIButtonTypeCustom, frame) {}

EDEmptyBookshelfButtonPtr EDEmptyBookshelfButton::button() {
  const auto &look = EDEmptyBookshelfButton_look();
  const CGFloat w = look.size.width, h = look.size.height;
  auto button = std::make_shared<EDEmptyBookshelfButton>(CGRect{{0, 0}, look.size});
  button->setBackgroundColor(UIColor::whiteColor());

  // The shadow falls left, right and below; the mask cuts it off at the bottom edge.
  const auto layer = button->layer();
  layer->setShadowColor(UIColor::blackColor()->CGColor());
  layer->setShadowOpacity(0.15f);
  layer->setShadowRadius(6);
  auto shadow = CGPathCreateMutable();
  CGPathMoveToPoint(shadow, nullptr, -5, h + 5);
  CGPathAddLineToPoint(shadow, nullptr, 5, 6);
  CGPathAddLineToPoint(shadow, nullptr, w - 5, 6);
  CGPathAddLineToPoint(shadow, nullptr, w + 5, h + 5);
  layer->setShadowPath(shadow);
  auto mask = std::make_shared<CALayer>();
  mask->setBackgroundColor(UIColor::whiteColor()->CGColor());
  mask->setFrame({{-30, -30}, {w + 60, h + 30}});
  layer->setMask(mask);

  CGRect labelFrame = CGRectInset(button->bounds(), look.labelInsetX, look.labelInsetY);
  labelFrame.size.height -= look.labelShortening;
  auto label = std::make_shared<UILabel>(labelFrame);
  auto style = std::make_shared<NSMutableParagraphStyle>();
  style->setMinimumLineHeight(look.lineHeight);
  style->setMaximumLineHeight(look.lineHeight);
  style->setAlignment(NSTextAlignmentCenter);
  style->setLineBreakMode(NSLineBreakByWordWrapping);
  label->setAttributedText(std::make_shared<NSAttributedString>(
      NSLocalizedString(QString::fromLatin1(look.messageKey)),
      QVariantMap{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(look.fontSize))},
                  {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}}));
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setLineBreakMode(NSLineBreakByWordWrapping);
  label->setAdjustsFontSizeToFitWidth(false);
  label->setNumberOfLines(10);
  label->setTextColor(UIColor::colorWithWhite(89 / 255.0, 1));
  label->setBackgroundColor(UIColor::clearColor());
  button->addSubview(label);

  button->setTitleEdgeInsets(look.titleInsets);

  auto cap = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("emptyshelf_cap")));
  const CGSize capSize = cap->frame().size;
  cap->setFrame(
      {{std::round((w - capSize.width) / 2), h - capSize.height - look.capBottom}, {capSize.width, capSize.height}});
  cap->setAlpha(0.3);
  button->addSubview(cap);
  return button;
}

void EDEmptyBookshelfButton::popToFrameDuration(const CGRect &frame, double duration) {
  auto pop = CAKeyframeAnimation::animationWithKeyPath(QStringLiteral("transform.scale"));
  pop->setDuration(duration);
  pop->setValues({0.01, 1.1, 0.9, 1.0});
  pop->setKeyTimes({0, 0.5, 0.75, 1});
  pop->setTimingFunctions(
      {EDEmptyBookshelfButton_easeInOut(), EDEmptyBookshelfButton_easeInOut(), EDEmptyBookshelfButton_easeInOut()});
  layer()->addAnimationForKey(pop, QStringLiteral("transform.scale"));
  EDEmptyBookshelfButton_fade(*layer(), 0, 1, duration);
  setFrame(frame);
}

void EDEmptyBookshelfButton::removeFromSuperviewAnimatedWithDuration(double duration) {
  auto shrink = CABasicAnimation::animationWithKeyPath(QStringLiteral("transform.scale"));
  shrink->setFromValue(1.0);
  shrink->setToValue(0.0);
  shrink->setDuration(duration);
  shrink->setTimingFunction(EDEmptyBookshelfButton_easeInOut());
  shrink->setDelegate(std::static_pointer_cast<EDEmptyBookshelfButton>(shared_from_this()));
  layer()->addAnimationForKey(shrink, QStringLiteral("transform.scale"));
  EDEmptyBookshelfButton_fade(*layer(), 1, 0, duration);
}

void EDEmptyBookshelfButton::animationDidStop(const CAAnimationPtr &, bool finished) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("animationDidStop:finished:"), [&] {
    if (finished) removeFromSuperview();
  });
}

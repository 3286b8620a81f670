#include "Shell/Controls/UIButton+EDAdditions.h"

UIButtonPtr ED::buttonWithForwardChevronAndTitle(const QString &title, const UIFontPtr &font) {
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->titleLabel()->setFont(font);
  button->titleLabel()->setLineBreakMode(NSLineBreakByTruncatingTail);
  button->setTitleForState(title, UIControlStateNormal);
  const UIImagePtr chevron = UIImage::imageNamed(QStringLiteral("glyph_chevron-drill"));
  button->setImageForState(chevron ? chevron->imageWithRenderingMode(UIImageRenderingModeAlwaysOriginal) : nullptr,
                           UIControlStateNormal);
  button->sizeToFit();
  layoutForwardChevronAndTitleButton(button);
  return button;
}

void ED::layoutForwardChevronAndTitleButton(const UIButtonPtr &button) {
  if (!button) return;
  // The title's place as the button lays it out now.
  button->layoutIfNeeded();
  const UIImagePtr image = button->currentImage();
  const CGFloat imageWidth = image ? image->size().width : 0;
  button->setImageEdgeInsets(UIEdgeInsetsMake(0, CGRectGetMaxX(button->titleLabel()->frame()) + 7, 0, 0));
  button->setTitleEdgeInsets(UIEdgeInsetsMake(0, -imageWidth, 0, imageWidth + 7));
}

void ED::adjustFrameWithUniformInset(const UIButtonPtr &button, CGFloat inset) {
  if (!button) return;
  button->setFrame(CGRectIntegral(CGRectInset(button->frame(), -inset, -inset)));
  button->setContentEdgeInsets(UIEdgeInsetsMake(inset, inset, inset, inset));
}

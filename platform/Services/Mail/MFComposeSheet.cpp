#include "Services/Mail/MFComposeSheet.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIScreen.h"

namespace platform {

UIViewPtr makeComposeSheetRoot() {
  auto root = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
  root->setBackgroundColor(UIColor::whiteColor());
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  return root;
}

UILabelPtr addComposeSheetLabel(const UIViewPtr &root, const UIFontPtr &font) {
  auto label = std::make_shared<UILabel>();
  label->setFont(font);
  label->setNumberOfLines(0);
  root->addSubview(label);
  return label;
}

void layoutComposeSheet(const UIViewPtr &root, const UIButtonPtr &cancel, const UIButtonPtr &send,
                        std::initializer_list<UILabelPtr> labels) {
  const CGFloat width = root->bounds().size.width - 30;
  CGFloat y = 20;
  cancel->sizeToFit();
  cancel->setFrame(CGRectMake(15, y, cancel->frame().size.width, 44));
  send->sizeToFit();
  send->setFrame(CGRectMake(15 + width - send->frame().size.width, y, send->frame().size.width, 44));
  y += 52;
  for (const UILabelPtr &label : labels) {
    const CGSize size = label->sizeThatFits(CGSizeMake(width, 1e6));
    label->setFrame(CGRectMake(15, y, width, size.height));
    y += size.height + 12;
  }
}

} // namespace platform

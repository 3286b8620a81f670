#pragma once
// The action sheet's popover presentation, its button views and its selected-button mark.

#include "UIKit/UIActionSheet.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIImage.h"

#include <vector>

namespace ED {

// In a popover pointing at the rectangle of the view.
void spi_presentFromRect(const UIActionSheetPtr &sheet, CGRect rect, const UIViewPtr &view, NSUInteger direction,
                         const std::vector<UIViewPtr> &allowInteractionWithViews, NSInteger backgroundStyle,
                         bool animated);
// From the bar button item. This platform's sheets choose their own arrow and style from an item:
// direction, views and style are not honoured (said once in the log).
void spi_presentFromBarButtonItem(const UIActionSheetPtr &sheet, const UIBarButtonItemPtr &item, NSUInteger direction,
                                  const std::vector<UIViewPtr> &allowInteractionWithViews, NSInteger backgroundStyle,
                                  bool animated);
// This platform's sheets mark no selected button: both do nothing (said once in the log).
void spi_setSelectedButtonGlyphImage(const UIActionSheetPtr &sheet, const UIImagePtr &image);
void spi_setIndexOfSelectedButton(const UIActionSheetPtr &sheet, NSInteger index);
// The view of the button; nil out of range.
std::shared_ptr<UIButton> spi_buttonAtIndex(const UIActionSheetPtr &sheet, NSInteger index);

} // namespace ED

#include "Shell/Categories/UIActionSheet+SPI_UIActionSheet.h"

#include "Foundation/NSLog.h"

#include <mutex>

namespace ED {

void spi_presentFromRect(const UIActionSheetPtr &sheet, CGRect rect, const UIViewPtr &view, NSUInteger direction,
                         const std::vector<UIViewPtr> &allowInteractionWithViews, NSInteger backgroundStyle,
                         bool animated) {
  if (!sheet) return;
  sheet->presentFromRectInViewDirectionAllowInteractionWithViewsBackgroundStyleAnimated(
      rect, view, direction, allowInteractionWithViews, backgroundStyle, animated);
}

void spi_presentFromBarButtonItem(const UIActionSheetPtr &sheet, const UIBarButtonItemPtr &item, NSUInteger,
                                  const std::vector<UIViewPtr> &, NSInteger, bool animated) {
  if (!sheet) return;
  static std::once_flag told;
  std::call_once(told, [] {
    NSLogString("UIActionSheet: a sheet shown from a bar item takes its own arrow, touchable views and style here");
  });
  sheet->showFromBarButtonItemAnimated(item, animated);
}

void spi_setSelectedButtonGlyphImage(const UIActionSheetPtr &, const UIImagePtr &) {
  static std::once_flag told;
  std::call_once(told, [] { NSLogString("UIActionSheet: no selected-button glyph on this platform"); });
}

void spi_setIndexOfSelectedButton(const UIActionSheetPtr &, NSInteger) {
  static std::once_flag told;
  std::call_once(told, [] { NSLogString("UIActionSheet: no selected button on this platform"); });
}

std::shared_ptr<UIButton> spi_buttonAtIndex(const UIActionSheetPtr &sheet, NSInteger index) {
  return sheet ? sheet->buttonAtIndex(index) : nullptr;
}

} // namespace ED

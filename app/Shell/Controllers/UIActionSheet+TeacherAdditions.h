#pragma once
// Action sheets that answer to a block, or take their other buttons as a list.

#include "UIKit/UIActionSheet.h"

#include <functional>

namespace ED {

using ActionSheetSelectedIndexHandler = std::function<void(const UIActionSheetPtr &actionSheet, NSInteger buttonIndex)>;

// initWithTitle:selectedIndexHandler:cancelButtonTitle:destructiveButtonTitle:otherButtonTitles:
// — the sheet is its own delegate and runs the handler (when given) with itself and the index of
// the tapped button. The other titles are added after the cancel and destructive buttons.
UIActionSheetPtr actionSheetWithSelectedIndexHandler(const QString &title, ActionSheetSelectedIndexHandler handler,
                                                     const QString &cancelButtonTitle,
                                                     const QString &destructiveButtonTitle,
                                                     const QStringList &otherButtonTitles = {});
// initWithTitle:delegate:cancelButtonTitle:destructiveButtonTitle:otherButtons: — the titles of
// the list are added in order after the cancel and destructive buttons.
UIActionSheetPtr actionSheetWithOtherButtons(const QString &title, const std::weak_ptr<UIActionSheetDelegate> &delegate,
                                             const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                                             const QStringList &otherButtons);

} // namespace ED

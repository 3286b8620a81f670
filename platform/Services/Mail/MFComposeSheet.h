#pragma once
// The plain sheet both composers show: Cancel and Send along the top, then the message's labels
// one under the other.

#include "UIKit/UIButton.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"

#include <initializer_list>

namespace platform {
// A white, resizing root of the screen's size.
UIViewPtr makeComposeSheetRoot();
// A label of any number of lines in the root.
UILabelPtr addComposeSheetLabel(const UIViewPtr &root, const UIFontPtr &font);
void layoutComposeSheet(const UIViewPtr &root, const UIButtonPtr &cancel, const UIButtonPtr &send,
                        std::initializer_list<UILabelPtr> labels);
} // namespace platform

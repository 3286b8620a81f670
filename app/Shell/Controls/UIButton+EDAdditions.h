#pragma once
// Buttons with a title followed by a forward chevron, and wider tap areas.

#include "UIKit/UIButton.h"
#include "UIKit/UIFont.h"

namespace ED {

// buttonWithForwardChevronAndTitle:font:: a system-type button, the title in that font (cut at
// its tail) and the drill-down chevron in its own colours 7 points after it, sized to fit.
UIButtonPtr buttonWithForwardChevronAndTitle(const QString &title, const UIFontPtr &font);
// Puts the image after the title with a 7-point gap.
void layoutForwardChevronAndTitleButton(const UIButtonPtr &button);
// The frame grows by the inset on every side and the content is inset as much, so that the
// content keeps its place and the tap area grows.
void adjustFrameWithUniformInset(const UIButtonPtr &button, CGFloat inset);

} // namespace ED

#pragma once
// What the screens the course type picker pushes share: the form background without extended
// edges, their title with the theme's Back item, and their grey caption.

#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"

namespace EDTeacherPushedScreen {
// From loadView, after the base's.
void prepareView(UIViewController &screen);
// From viewWillAppear: the title and the Back item sending `action` to the screen.
void setTitleAndBackItem(const UIViewControllerPtr &screen, const QString &title, const QString &action);
// Grey system 14, at most three lines.
UILabelPtr captionWithTitle(const QString &title);
} // namespace EDTeacherPushedScreen

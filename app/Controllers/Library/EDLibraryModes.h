#pragma once
// What the library's shelf and list share: the course filter (search, editing) and keeping the
// content where it was while the bars above it change height in a rotation.

#include "CoreData/NSPredicate.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIViewControllerTransitioning.h"

#include <QString>

#include <functional>
#include <memory>

namespace EDLibraryModes {

// Shown courses matching the search text (case and accents ignored) in their names, institution
// or category; without a text, while editing, the courses the user does not teach; else all
// shown courses. The text is an argument of the format, never part of it.
NSPredicatePtr coursePredicate(const QString &searchText, bool editing);

// The status bar and the navigation bar above the controller, together.
CGFloat barsHeight(const UIViewController &controller);

// Before a size change: alongside the transition, the scroll view's offset moves by what the bars
// lost (or back by what they gained), plus `extra` either way.
void keepContentInPlace(const std::shared_ptr<UIViewController> &controller,
                        std::function<UIScrollViewPtr()> scrollView, CGFloat extra,
                        const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator);

} // namespace EDLibraryModes

#pragma once
// What the library's shelf and list share: the course filter (search, editing), keeping the
// content where it was while the bars above it change height in a rotation, and redrawing a
// course whose cover arrived.

#include "CoreData/NSPredicate.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIViewControllerTransitioning.h"

#include <QString>

#include <functional>
#include <memory>

class QVLibraryBooksViewController;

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

// Until the token is removed: for each cover the cover cache stores, `reload` with the index
// path of that course in the controller's data source, when it shows the course (main queue).
NSNotificationObserverToken observeStoredCovers(const std::shared_ptr<QVLibraryBooksViewController> &controller,
                                                std::function<void(const NSIndexPath &)> reload);

} // namespace EDLibraryModes

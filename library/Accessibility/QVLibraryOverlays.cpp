/*
 * Builds a list of hooks for each target class and grafts it on by class name in the
 * _initializeSafeCategory functions at the end. A hook gets its object as a plain NSObject, so it
 * casts it or reads members by key and does less when that yields nothing. Hooks of different
 * classes meet through state kept on the objects: tags mark the note window and the region around
 * it, and a parent reference leads from a control to the controller that escape should hide.
 * Pop-up dismissals travel as a notification instead, from the popover view to the controllers
 * listening. Hooks on presenting call super first and report the change afterwards; teardown hooks
 * clean up first and call super last.
 */
#include "Accessibility/QVLibraryOverlays.h"

#include "Accessibility/NSObject+QVAccessibilitySafeCategory.h"
#include "Accessibility/QVAXMoreLabelElement.h"
#include "Accessibility/QVAccessibilityUtilities.h"
#include "Accessibility/UIView+QVAccessibilityExtensions.h"

#include "AssetsEngine/Annotations/AEAnnotationPopoverViewController.h"
#include "AssetsEngine/Annotations/AEMarginNote.h"
#include "Device/QVDevice.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "Text/QVLocalizedNumber.h"
#include "Transitions/QVViewControllerTransition.h"
#include "UIKit/UIAccessibilityLayerElement.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "ViewControllers/QVPopupController.h"
#include "Views/QVGridViewCell.h"
#include "Views/QVNowPlayingBackButton.h"

#include <cmath>
#include <functional>

namespace {

using namespace QV;

// Null when the table has no text for the key; menuDidLoad uses that to leave a colour button's
// own label in place.
QString localizedString(const char *key) { return QVAccessibilityLocalizedString(QString::fromUtf8(key)); }

// Set on the view of the note editor and of the annotation popover; the UIView hooks read it to
// decide what escape does.
const QString kNoteWindow = QStringLiteral("AENoteWindow");
// Set on the superview of the note editor's view while the editor shows, and removed by
// noteEditorTeardown. Five of the UIView hooks depend on it.
const QString kDismissRegion = QStringLiteral("AENoteWindowDismissRegion");

template <typename Signature>
NSOverlayMethod method(const char *selector, NSOverlayHook<Signature> hook, bool classMethod = false) {
  // The signature cannot be deduced from a lambda, so each use spells it out. It has to agree with
  // the target's method, as super is called through it.
  return NSOverlayMethod::make<Signature>(QString::fromUtf8(selector), std::move(hook), classMethod);
}

// Null for an object that is not a view; callers test it before use.
UIView *asView(NSObject &self) { return dynamic_cast<UIView *>(&self); }
UIAccessibility *asElement(NSObject &self) { return dynamic_cast<UIAccessibility *>(&self); }
// Needs a view already owned by a shared_ptr, since shared_from_this throws without an owner.
UIViewPtr sharedView(NSObject &self) {
  UIView *view = asView(self);
  return view ? std::static_pointer_cast<UIView>(view->shared_from_this()) : nullptr;
}
// Null both for a missing member and for one of another class, so a single test covers the two.
template <typename T> std::shared_ptr<T> objectForKey(const NSObject &self, const char *key) {
  return qvaxObjectForKey<T>(self, QString::fromUtf8(key));
}

void post(UIAccessibilityNotifications notification, const UIAccessibilityNotificationArgument &argument = {}) {
  UIAccessibilityPostNotification(notification, argument);
}
void announce(const QString &text) {
  // A missing table entry arrives here as null and stays silent.
  if (!text.isNull()) post(UIAccessibilityAnnouncementNotification, text);
}
// A main-queue step `seconds` from now, on the one clock.
void after(double seconds, std::function<void()> step) {
  // Multiplied before the conversion to an integer, so fractions survive: 0.25 seconds becomes
  // 250,000,000 nanoseconds.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(seconds * NSEC_PER_SEC)), dispatch_get_main_queue(),
                 std::move(step));
}

// Views: escape closes an annotation popover or the popover the view belongs to; the region around
// the note window speaks and acts as its dismissal.
std::vector<NSOverlayMethod> uiViewMethods() {
  // _accessibilityEscape and activating the dismiss region both end in accessibilityPerformEscape
  // on the element itself, so the decision about what to close is made in one place. For views
  // without a tag the other hooks hand over to super.
  return {
      method<bool()>("accessibilityPerformEscape",
                     [](NSObject &self, const NSSuper<bool()> &super) {
                       const QString tag = qvaxIdentification(self);
                       // Tested before super: for these two views escape is answered here whatever
                       // super would say. The hide request goes out as a notification, so the view
                       // needs no reference to its controller.
                       if (tag == kNoteWindow || tag == kDismissRegion) {
                         NSNotificationCenter::defaultCenter()->postNotificationName(
                             AEAnnotationPopoverShouldHideNotification);
                         return true;
                       }
                       // The view's own handling comes first; the popover is a fallback for a view
                       // that did not take the escape.
                       if (super()) return true;
                       UIView *view = asView(self);
                       // The reference is put on the note editor's text view and on the highlight
                       // menu's buttons by their viewDidLoad hooks. A controller that is not an
                       // annotation popover fails the cast and counts as none.
                       const auto popover = view ? std::dynamic_pointer_cast<AEAnnotationPopoverViewController>(
                                                       qvaxParentAnnotationPopoverViewController(*view))
                                                 : nullptr;
                       // False reports the escape as not handled.
                       if (!popover) return false;
                       popover->hide();
                       post(UIAccessibilityLayoutChangedNotification);
                       return true;
                     }),
      method<bool()>("_accessibilityEscape",
                     [](NSObject &self, const NSSuper<bool()> &) {
                       UIAccessibility *element = asElement(self);
                       return element && element->accessibilityPerformEscape();
                     }),
      method<bool()>("accessibilityActivate",
                     [](NSObject &self, const NSSuper<bool()> &super) {
                       // Activating the region is the same as escaping from it; other views keep
                       // their own activation.
                       if (qvaxIdentification(self) != kDismissRegion) return super();
                       UIAccessibility *element = asElement(self);
                       return element && element->accessibilityPerformEscape();
                     }),
      method<UIAccessibilityTraits()>("accessibilityTraits",
                                      [](NSObject &self, const NSSuper<UIAccessibilityTraits()> &super) {
                                        // The region's trait replaces super's traits and is not
                                        // added to them.
                                        return qvaxIdentification(self) == kDismissRegion
                                                   ? QVAccessibilityTraitNoteWindow
                                                   : super();
                                      }),
      method<QString()>("accessibilityLabel",
                        [](NSObject &self, const NSSuper<QString()> &super) {
                          return qvaxIdentification(self) == kDismissRegion
                                     ? localizedString("note.textarea.dismiss.region")
                                     : super();
                        }),
      method<QString()>("accessibilityHint",
                        [](NSObject &self, const NSSuper<QString()> &super) {
                          return qvaxIdentification(self) == kDismissRegion
                                     ? localizedString("note.textarea.dismiss.region.hint")
                                     : super();
                        }),
  };
}

// A label tagged as spelled out drops the spaces that only separate its characters.
std::vector<NSOverlayMethod> labelMethods() {
  return {method<QString()>("accessibilityLabel", [](NSObject &self, const NSSuper<QString()> &super) {
    const QString label = super();
    // Grafted onto UILabel, so labels without the tag must get super's text unchanged.
    if (qvaxIdentification(self) != QStringLiteral("LabelWithSeparatedChars")) return label;
    QString joined;
    // A space goes when the character before it is not a space, so a run loses just its first: "A
    // B  C" becomes "AB C", which keeps the gap between words. A leading space stays.
    for (qsizetype i = 0; i < label.size(); ++i)
      if (!(label.at(i) == QLatin1Char(' ') && i > 0 && label.at(i - 1) != QLatin1Char(' '))) joined += label.at(i);
    return joined;
  })};
}

} // namespace

namespace {

// The expanding label is a container: its text as one element, then its More button.
std::vector<UIAccessibilityPtr> expandingLabelChildren(NSObject &self) {
  std::vector<UIAccessibilityPtr> children;
  // The element is made once and kept on the label. The index lookup compares pointers, so a new
  // element at each call would never be found again.
  auto element = NSObjectFromVariant<UIAccessibility>(qvaxStorageValueForKey(self, QStringLiteral("MoreTextElement")));
  if (!element) {
    // Without a view there is nothing to stand for, and the container reports no elements.
    const UIViewPtr label = sharedView(self);
    if (!label) return children;
    // The label is both container and delegate. The element holds its delegate weakly, so keeping
    // the element on the label makes no ownership cycle through the delegate.
    element = std::make_shared<QVAXMoreLabelElement>(label, label);
    qvaxStorageSetRetainedValue(self, NSObjectVariant(element), QStringLiteral("MoreTextElement"));
  }
  // The order is a contract: the text is element 0 and the button element 1. A label without a
  // button has a count of 1.
  children.push_back(element);
  if (const auto more = objectForKey<UIAccessibility>(self, "moreButton")) children.push_back(more);
  return children;
}

std::vector<NSOverlayMethod> expandingLabelMethods() {
  using Children = std::vector<UIAccessibilityPtr>;
  // Count, element and index are all answered from a fresh expandingLabelChildren, so they agree
  // with one another. The label says it is no element itself because UIKit does not offer the
  // elements inside a view that is one.
  return {
      method<bool()>("isAccessibilityElement", [](NSObject &, const NSSuper<bool()> &) { return false; }),
      method<Children()>("_accessiblityChildren",
                         [](NSObject &self, const NSSuper<Children()> &) { return expandingLabelChildren(self); }),
      method<NSInteger()>(
          "accessibilityElementCount",
          [](NSObject &self, const NSSuper<NSInteger()> &) { return NSInteger(expandingLabelChildren(self).size()); }),
      method<UIAccessibilityPtr(NSInteger)>(
          "accessibilityElementAtIndex:",
          [](NSObject &self, const NSSuper<UIAccessibilityPtr(NSInteger)> &, NSInteger index) -> UIAccessibilityPtr {
            const Children children = expandingLabelChildren(self);
            // An index outside the list gives null; the sign is tested before the conversion to an
            // unsigned type.
            return index >= 0 && index < NSInteger(children.size()) ? children[std::size_t(index)] : nullptr;
          }),
      method<NSInteger(UIAccessibilityPtr)>(
          "indexOfAccessibilityElement:",
          [](NSObject &self, const NSSuper<NSInteger(UIAccessibilityPtr)> &, UIAccessibilityPtr element) {
            const Children children = expandingLabelChildren(self);
            for (std::size_t i = 0; i < children.size(); ++i)
              if (children[i] == element) return NSInteger(i);
            return NSNotFound;
          }),
      method<QString()>("accessibilityLabel",
                        [](NSObject &self, const NSSuper<QString()> &) {
                          // The text element speaks through this hook: it asks its delegate, the
                          // label, for the accessibility label.
                          return qvaxValueForKey(self, QStringLiteral("text")).toString();
                        }),
      method<UIAccessibilityPtr(CGPoint, std::shared_ptr<UIEvent>)>(
          "_accessibilityHitTest:withEvent:",
          [](NSObject &self, const NSSuper<UIAccessibilityPtr(CGPoint, std::shared_ptr<UIEvent>)> &, CGPoint point,
             std::shared_ptr<UIEvent>) -> UIAccessibilityPtr {
            UIView *label = asView(self);
            if (!label) return nullptr;
            // The point comes in the label's coordinates while accessibility frames are in screen
            // coordinates, so it is converted as a rectangle of no size.
            const CGPoint onScreen =
                UIAccessibilityConvertFrameToScreenCoordinates(CGRectMake(point.x, point.y, 0, 0), *label).origin;
            const Children children = expandingLabelChildren(self);
            // Searched from the end, because the text element's frame is that of the whole label
            // and would hide the button lying within it. A point on the button finds the button;
            // elsewhere on the label it finds the text.
            for (auto it = children.rbegin(); it != children.rend(); ++it)
              if (*it && CGRectContainsPoint((*it)->accessibilityFrame(), onScreen)) return *it;
            return nullptr;
          }),
      method<void()>("dealloc",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       // Done before super, while the stored element can still be read. The
                       // element may outlive the label if someone else holds it, and without a
                       // delegate it gives a null text and the zero rectangle.
                       if (const auto element = NSObjectFromVariant<QVAXMoreLabelElement>(
                               qvaxStorageValueForKey(self, QStringLiteral("MoreTextElement"))))
                         element->setDelegate(nullptr);
                       super();
                     }),
  };
}

std::vector<NSOverlayMethod> nowPlayingBackButtonMethods() {
  using Button = std::shared_ptr<QVNowPlayingBackButton>;
  // The hook replaces a class method, as the closing true says, so it tags the button that super
  // returns and not self.
  return {method<Button()>(
      "button",
      [](NSObject &, const NSSuper<Button()> &super) {
        Button button = super();
        if (button) qvaxSetIdentification(*button, QStringLiteral("NowPlayingBackButton"));
        return button;
      },
      true)};
}

// Brings a grid cell to the top of its grid (or into sight at the sides), 10 points in.
bool scrollGridCellToVisible(NSObject &self) {
  // Only a direct child of a scroll view is handled, since the offsets below are worked out from
  // the cell's frame in its superview.
  UIView *cell = asView(self);
  const auto grid = cell ? std::dynamic_pointer_cast<UIScrollView>(cell->superview()) : nullptr;
  // A cell outside a grid has nothing to scroll.
  if (!grid) return false;
  // The cell's frame and the grid's bounds are in the same coordinates, as a scroll view's bounds
  // begin at its content offset. The edges can be compared without converting.
  const CGRect frame = cell->frame(), bounds = grid->bounds();
  const UIEdgeInsets inset = grid->contentInset();
  const CGPoint offset = grid->contentOffset();
  // Stays as it is unless the cell reaches past a side. A right edge at 700 in a grid 600 wide
  // with no inset gives 700 - 600 + 10 = 110, which leaves 10 points beyond the cell.
  CGFloat x = offset.x;
  if (CGRectGetMaxX(frame) >= CGRectGetMaxX(bounds) - inset.right)
    x = CGRectGetMaxX(frame) - bounds.size.width + 10 + inset.right;
  else if (CGRectGetMinX(frame) < CGRectGetMinX(bounds) + inset.left)
    x = CGRectGetMinX(frame) - 10 - inset.left;
  // Below the visible part, the cell's bottom is brought up: a cell from 900 to 1100 in a grid 800
  // high gives 1100 - 800 + 10 = 310. Above it, the top is brought down: the same cell seen from
  // offset 1000 gives 890. A cell already in sight moves too: at 500 with height 200 it gives 500
  // - 100 = 400, and at 20, less than its own height, 20 - 10 = 10. The examples have no insets.
  CGFloat y;
  if (CGRectGetMaxY(frame) >= CGRectGetMaxY(bounds) - inset.bottom)
    y = CGRectGetMaxY(frame) - bounds.size.height + 10 + inset.bottom;
  else if (CGRectGetMinY(frame) < CGRectGetMinY(bounds) + inset.top)
    y = CGRectGetMinY(frame) - 10 - inset.top;
  else
    y = CGRectGetMinY(frame) - (frame.origin.y < frame.size.height ? 10 : frame.size.height / 2) - inset.top;
  // Not animated, so the cells are in their final places when the layout change is posted.
  grid->setContentOffsetAnimated(CGPointMake(x, y), false);
  post(UIAccessibilityLayoutChangedNotification, "AXForceUpdateChange");
  return true;
}

std::vector<NSOverlayMethod> gridViewCellMethods() {
  // A cell is an element in its own right, so the reader stops at it as a whole and not at the
  // views inside.
  return {
      method<bool()>("isAccessibilityElement", [](NSObject &, const NSSuper<bool()> &) { return true; }),
      method<UIAccessibilityTraits()>("accessibilityTraits",
                                      [](NSObject &self, const NSSuper<UIAccessibilityTraits()> &super) {
                                        // Added to super's traits, so the cell keeps its own. A
                                        // cell without the member reads as not selected.
                                        return super() | (qvaxBoolForKey(self, QStringLiteral("isSelected"))
                                                              ? UIAccessibilityTraitSelected
                                                              : UIAccessibilityTraitNone);
                                      }),
      method<bool()>("accessibilityScrollToVisible",
                     [](NSObject &self, const NSSuper<bool()> &) { return scrollGridCellToVisible(self); }),
  };
}

std::vector<NSOverlayMethod> viewControllerMethods() {
  using Signature = QVViewControllerTransitionPtr(UIViewControllerPtr, UIViewControllerPtr, QVTransitionPtr, bool);
  return {method<Signature>("_transitionFromViewController:toViewController:transition:reverse:",
                            [](NSObject &, const NSSuper<Signature> &super, UIViewControllerPtr from,
                               UIViewControllerPtr to, QVTransitionPtr transition, bool reverse) {
                              // The transition is started first and its result returned unchanged.
                              // The screen change follows after a fixed quarter of a second, not
                              // at the transition's own end, and captures nothing, so it does not
                              // matter whether the controllers still exist.
                              auto result = super(from, to, transition, reverse);
                              after(0.25, [] { post(UIAccessibilityScreenChangedNotification); });
                              return result;
                            })};
}

// The bookshelf speaks a book's pick-up and where it was put down, after the reorder sound.
std::vector<NSOverlayMethod> gridViewMethods() {
  using Cell = std::shared_ptr<QVGridViewCell>;
  return {
      method<void(Cell)>("setGrabbedCell:",
                         [](NSObject &self, const NSSuper<void(Cell)> &super, Cell cell) {
                           // Read before super, which replaces the grabbed cell; afterwards the
                           // old one could not be compared.
                           const auto current = objectForKey<NSObject>(self, "_grabbedCell");
                           super(cell);
                           // Letting go (a null cell) and grabbing the same cell again are silent
                           // here; the new position is spoken by the swap hook.
                           if (!cell || std::static_pointer_cast<NSObject>(cell) == current) return;
                           announce(QVAccessibilityLocalizedFormat(
                               QStringLiteral("started.moving.book"),
                               {static_cast<UIAccessibility &>(*cell).accessibilityLabel()}));
                         }),
      method<void(Cell, Cell)>(
          "_swapGrabbedCell:withOtherCell:",
          [](NSObject &self, const NSSuper<void(Cell, Cell)> &super, Cell grabbed, Cell other) {
            super(grabbed, other);
            // Read after the swap, so that the tag is the one the cell has in its new place.
            const auto cell = objectForKey<UIView>(self, "_grabbedCell");
            const NSInteger columns = qvaxValueForKey(self, QStringLiteral("numberOfColumns")).toLongLong();
            // The column count is a divisor below, and a missing member reads as 0.
            if (!cell || columns <= 0) return;
            // The tag holds the cell's index plus 10000. With 3 columns, tag 10007 is index 7,
            // spoken as row 7 / 3 + 1 = 3 and column 7 % 3 + 1 = 2.
            const NSInteger index = cell->tag() - 10000;
            // Posted before the text, so the sound is not queued behind the speech.
            post(UIAccessibilityAnnouncementNotification, "AXAnnouncementTypeReorderSound");
            announce(QVAccessibilityLocalizedFormat(
                QStringLiteral("finished.moving.book"),
                {QVLocalizedStringFromNumber(index / columns + 1), QVLocalizedStringFromNumber(index % columns + 1)}));
          }),
  };
}

} // namespace

namespace {

// Pop-ups and popovers close when an escape reaches a popover view or an index card.
void observeDismissRequests(NSObject &self, std::function<void(NSObject &)> dismiss) {
  // The observer is a bare pointer and is not kept alive by the block. Whoever calls this must
  // call stopObservingDismissRequests before the object goes, or a later request would reach a
  // dead object.
  NSObject *target = &self;
  NSNotificationCenter::defaultCenter()->addObserver(
      target, [target, dismiss](const NSNotification &) { dismiss(*target); }, QVAXDismissPopupNotification);
}
void stopObservingDismissRequests(NSObject &self) {
  // Removes this one notification, under the same pointer and name as the registration; other
  // observations of the object stay.
  NSNotificationCenter::defaultCenter()->removeObserver(&self, QVAXDismissPopupNotification);
}

std::vector<NSOverlayMethod> popupControllerMethods() {
  using Controller = UIViewControllerPtr;
  // The observation begins in init and ends in dealloc, so a controller hears dismiss requests for
  // its whole life, whether or not it is showing something.
  return {
      method<void()>("init",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // Registered after super, so a request cannot reach a controller that is
                       // still being set up. The request names no sender, so each controller
                       // listening reacts to it.
                       observeDismissRequests(self, [](NSObject &popup) {
                         if (auto *controller = dynamic_cast<QVPopupController *>(&popup)) {
                           controller->dismissPopupViewControllerAnimated(true);
                           post(UIAccessibilityScreenChangedNotification);
                         }
                       });
                     }),
      method<void()>("dealloc",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       // Removed before super takes the object apart.
                       stopObservingDismissRequests(self);
                       super();
                     }),
      method<void(bool)>("dismissPopupViewControllerAnimated:",
                         [](NSObject &, const NSSuper<void(bool)> &super, bool animated) {
                           // The dismissal is started before the change is posted, so the reader
                           // does not look at the screen as it was.
                           super(animated);
                           post(UIAccessibilityScreenChangedNotification);
                         }),
      method<void(Controller, Controller, UIViewPtr, bool)>(
          "presentPopupViewController:parent:dimmedView:animated:",
          [](NSObject &self, const NSSuper<void(Controller, Controller, UIViewPtr, bool)> &super, Controller popup,
             Controller parent, UIViewPtr dimmed, bool animated) {
            super(popup, parent, dimmed, animated);
            // The mask behind the pop-up is taken out of the reader's elements before the screen
            // change is posted, so the reader cannot settle on it.
            if (const auto mask = objectForKey<UIAccessibility>(self, "_mask")) mask->setIsAccessibilityElement(false);
            post(UIAccessibilityScreenChangedNotification);
          }),
  };
}

std::vector<NSOverlayMethod> flipViewTransitionMethods() {
  return {
      method<bool()>("accessibilityPerformEscape",
                     [](NSObject &self, const NSSuper<bool()> &) {
                       // Super is not asked, and the escape counts as handled whatever the read
                       // gives.
                       qvaxValueForKey(self, QStringLiteral("flipClosed"));
                       post(UIAccessibilityScreenChangedNotification);
                       return true;
                     }),
      method<bool()>("accessibilityViewIsModal", [](NSObject &, const NSSuper<bool()> &) { return true; }),
  };
}

// After a popover shows: its chrome's holder is modal, the screen changed, and a second later the
// reader moves into the popover (the controller kept alive until then).
void popoverDidPresent(NSObject &self, bool screenChangeFirst) {
  // The two ways of presenting differ just in this order: from a bar button the change is posted
  // before the holder becomes modal, from a rectangle after it.
  if (screenChangeFirst) post(UIAccessibilityScreenChangedNotification);
  // Read after the presentation. Without it the modal mark is left out, and the focus step later
  // finds no element.
  const auto chrome = objectForKey<UIView>(self, "_qvPopoverView");
  if (chrome)
    if (const UIViewPtr holder = chrome->superview()) holder->setAccessibilityViewIsModal(true);
  if (!screenChangeFirst) post(UIAccessibilityScreenChangedNotification);
  auto *controller = dynamic_cast<UIPopoverController *>(&self);
  // A step waiting on the queue does not own what it uses, so the controller is captured as a
  // shared pointer.
  std::shared_ptr<UIPopoverController> keep = controller ? controller->shared_from_this() : nullptr;
  // The element to focus is looked for when the step runs, not now, so it is picked from what the
  // popover holds a second later.
  after(1, [keep, chrome] { post(QVAccessibilityFocusNotification, qvaxUnignoredDescendant(chrome)); });
}

std::vector<NSOverlayMethod> popoverControllerMethods() {
  using Item = std::shared_ptr<UIBarButtonItem>;
  return {
      method<void()>("initWithContentViewController:",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // Same pairing as for the pop-up controller: registered after super here,
                       // removed in dealloc before super.
                       observeDismissRequests(self, [](NSObject &popover) {
                         if (auto *controller = dynamic_cast<UIPopoverController *>(&popover)) {
                           controller->dismissPopoverAnimated(true);
                           post(UIAccessibilityScreenChangedNotification);
                         }
                       });
                     }),
      method<void()>("dealloc",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       stopObservingDismissRequests(self);
                       super();
                     }),
      method<void(CGRect, UIViewPtr, NSUInteger, bool)>(
          "presentPopoverFromRect:inView:permittedArrowDirections:animated:",
          [](NSObject &self, const NSSuper<void(CGRect, UIViewPtr, NSUInteger, bool)> &super, CGRect rect,
             UIViewPtr view, NSUInteger directions, bool animated) {
            super(rect, view, directions, animated);
            // The presentation comes first, because popoverDidPresent looks for the chrome and its
            // superview.
            popoverDidPresent(self, false);
          }),
      method<void(Item, NSUInteger, bool)>("presentPopoverFromBarButtonItem:permittedArrowDirections:animated:",
                                           [](NSObject &self, const NSSuper<void(Item, NSUInteger, bool)> &super,
                                              Item item, NSUInteger directions, bool animated) {
                                             super(item, directions, animated);
                                             // A bar button's popover posts its screen change
                                             // before the modal mark.
                                             popoverDidPresent(self, true);
                                           }),
      method<void(bool)>("dismissPopoverAnimated:",
                         [](NSObject &, const NSSuper<void(bool)> &super, bool animated) {
                           super(animated);
                           post(UIAccessibilityScreenChangedNotification);
                         }),
      method<void()>("loadView",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // The button is looked up after super has loaded the view. It is hidden
                       // from the reader, while escape stays as the way to close the popover.
                       if (const auto button = objectForKey<UIAccessibility>(self, "_qvBackgroundButton"))
                         button->setIsAccessibilityElement(false);
                     }),
  };
}

std::vector<NSOverlayMethod> popoverViewMethods() {
  return {
      method<bool()>("accessibilityPerformEscape",
                     [](NSObject &, const NSSuper<bool()> &) {
                       // The view does not know its controller, so the request goes to whoever
                       // registered through observeDismissRequests. The escape counts as handled
                       // even when nobody listens.
                       NSNotificationCenter::defaultCenter()->postNotificationName(QVAXDismissPopupNotification);
                       return true;
                     }),
      method<bool()>("_accessibilityEscape",
                     [](NSObject &self, const NSSuper<bool()> &) {
                       // Asked on the element itself, so this leads to the same dismissal as the
                       // hook above.
                       UIAccessibility *element = asElement(self);
                       return element && element->accessibilityPerformEscape();
                     }),
      method<bool()>("accessibilityViewIsModal", [](NSObject &, const NSSuper<bool()> &) { return true; }),
  };
}

std::vector<NSOverlayMethod> skipBackButtonMethods() {
  return {method<QString()>("accessibilityLabel", [](NSObject &self, const NSSuper<QString()> &) {
    // Fractions are cut off: 15.9 is spoken as 15. A missing interval and one below a second both
    // give 0 and are spoken as 30.
    long long seconds = static_cast<long long>(qvaxValueForKey(self, QStringLiteral("_timeInterval")).toDouble());
    if (seconds == 0) seconds = 30;
    return QVAccessibilityLocalizedFormat(QStringLiteral("skip.back.button"), {QVLocalizedStringFromNumber(seconds)});
  })};
}

std::vector<NSOverlayMethod> searchFieldMethods() {
  return {method<UIAccessibilityTraits()>("accessibilityTraits",
                                          [](NSObject &, const NSSuper<UIAccessibilityTraits()> &super) {
                                            // Added to super's traits, so the field keeps those it
                                            // has.
                                            return super() | UIAccessibilityTraitSearchField;
                                          })};
}

std::vector<NSOverlayMethod> radialProgressButtonMethods() {
  // Label, hint and value replace super's answers; just the traits build on them. The value
  // changes while a download runs, which the frequent-updates trait tells the reader, so that it
  // asks again.
  return {
      method<QString()>(
          "accessibilityLabel",
          [](NSObject &, const NSSuper<QString()> &) { return localizedString("download.progress.label"); }),
      method<UIAccessibilityTraits()>("accessibilityTraits",
                                      [](NSObject &, const NSSuper<UIAccessibilityTraits()> &super) {
                                        return super() | UIAccessibilityTraitUpdatesFrequently;
                                      }),
      method<QString()>("accessibilityHint",
                        [](NSObject &self, const NSSuper<QString()> &) {
                          // A button without the member reads as not selected and gets the second
                          // hint.
                          return localizedString(qvaxBoolForKey(self, QStringLiteral("isSelected"))
                                                     ? "tap.to.resume.hint"
                                                     : "tap.to.resume.pause");
                        }),
      method<QString()>("accessibilityValue",
                        [](NSObject &self, const NSSuper<QString()> &) {
                          UIView *view = asView(self);
                          // A button that is in no view has no progress to speak, so its value is
                          // null.
                          if (!view || !view->superview()) return QString();
                          // The progress is a fraction: 0.25 is spoken as 25 percent, with no
                          // digits after the point. A missing member reads as 0.
                          return QVAccessibilityPercentString(
                              qvaxValueForKey(self, QStringLiteral("_progress")).toFloat(), 0);
                        }),
  };
}

} // namespace

namespace {

// Asking a UIKit controller for its view loads it when needed, so code that must not cause that
// tests isViewLoaded first, as noteEditorTeardown does.
UIViewPtr controllerView(NSObject &self) {
  auto *controller = dynamic_cast<UIViewController *>(&self);
  return controller ? controller->view() : nullptr;
}
// For hooks that hand the controller on as an object reference; it needs an owner already, like
// sharedView.
UIViewControllerPtr sharedController(NSObject &self) {
  auto *controller = dynamic_cast<UIViewController *>(&self);
  return controller ? std::static_pointer_cast<UIViewController>(controller->shared_from_this()) : nullptr;
}

// The note editor: a modal window closed by escape or by activating the region around it.
void noteEditorClearReferences(NSObject &self) {
  // Cuts the link from the text view back to the controller, so that an escape in a text view that
  // lives on cannot reach a controller that is gone.
  if (const auto textView = objectForKey<UIView>(self, "textView"))
    qvaxSetParentAnnotationPopoverViewController(*textView, nullptr);
}
void noteEditorSetup(NSObject &self) {
  // Runs from didShow, presentFromRect:view: and viewDidAppear:, so it may run several times for
  // one showing. It just sets values, so repeating it is harmless, and a later run tags the region
  // if the view had no superview before.
  const UIViewPtr view = controllerView(self);
  if (!view) return;
  view->setAccessibilityViewIsModal(true);
  qvaxSetIdentification(*view, kNoteWindow);
  view->setAccessibilityTraits(QVAccessibilityTraitNoteWindow);
  // The region is whatever view holds the editor. From here on the UIView hooks make it speak and
  // act as the dismissal.
  if (const UIViewPtr region = view->superview()) qvaxSetIdentification(*region, kDismissRegion);
}
void noteEditorTeardown(NSObject &self) {
  auto *controller = dynamic_cast<UIViewController *>(&self);
  // Without this test, asking for the view could load it just to take it down.
  if (!controller || !controller->isViewLoaded()) return;
  // A null tag removes the mark. If it stayed, the superview would go on speaking as a dismiss
  // region after the editor has left.
  if (const UIViewPtr region = controller->view()->superview()) qvaxSetIdentification(*region, QString());
}

std::vector<NSOverlayMethod> noteEditorMethods() {
  // References are cleared first, because the text view is found by key and super may let go of
  // it.
  const auto clearThenSuper = [](NSObject &self, const NSSuper<void()> &super) {
    noteEditorClearReferences(self);
    super();
  };
  // The region is found through the view's superview, so the tag is removed before super has the
  // chance to take the view out.
  const auto teardownThenSuper = [](NSObject &self, const NSSuper<void(bool)> &super, bool animated) {
    noteEditorTeardown(self);
    super(animated);
  };
  return {
      method<void()>("viewDidLoad",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // Looked up after super, once the view and its parts are loaded.
                       if (const auto textView = objectForKey<UIView>(self, "textView")) {
                         textView->setAccessibilityLabel(localizedString("annotation"));
                         // With this reference an escape in the text view finds its way back to
                         // the controller through the UIView hook.
                         qvaxSetParentAnnotationPopoverViewController(*textView, sharedController(self));
                       }
                     }),
      method<void()>("dealloc", clearThenSuper),
      method<void()>("releaseOutlets", clearThenSuper),
      method<void()>("didShow",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // The window is marked before the change is posted, so the reader finds it
                       // modal when it looks.
                       noteEditorSetup(self);
                       post(UIAccessibilityScreenChangedNotification, "AXScreenChangePopup");
                     }),
      method<void(CGRect, UIViewPtr)>(
          "presentFromRect:view:",
          [](NSObject &self, const NSSuper<void(CGRect, UIViewPtr)> &super, CGRect rect, UIViewPtr view) {
            super(rect, view);
            // The same order as in didShow: present, mark, then report.
            noteEditorSetup(self);
            post(UIAccessibilityScreenChangedNotification, "AXScreenChangePopup");
          }),
      method<void(bool)>("viewDidAppear:",
                         [](NSObject &self, const NSSuper<void(bool)> &super, bool animated) {
                           super(animated);
                           // Marks the window again without posting, as the presenting hooks have
                           // reported the change.
                           noteEditorSetup(self);
                         }),
      method<void()>("willHide",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       noteEditorTeardown(self);
                       super();
                     }),
      method<void(bool)>("viewWillDisappear:", teardownThenSuper),
  };
}

std::vector<NSOverlayMethod> annotationPopoverMethods() {
  return {
      method<void()>("viewDidLoad",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // The tag makes escape on this view post the hide request. The region
                       // around it is not tagged here, unlike that of the note editor.
                       if (const UIViewPtr view = controllerView(self)) {
                         view->setAccessibilityViewIsModal(true);
                         qvaxSetIdentification(*view, kNoteWindow);
                       }
                     }),
      method<void()>("didHide",
                     [](NSObject &, const NSSuper<void()> &super) {
                       // The popover is hidden before the reader is told to look at the screen
                       // again.
                       super();
                       post(UIAccessibilityScreenChangedNotification);
                     }),
  };
}

// The highlight menu's buttons in order: the colour buttons with their tags, then add-note, delete
// and the arrow with tag 0. The visitor answers NO to stop.
void enumerateMenuButtons(NSObject &self, const std::function<bool(const UIViewPtr &, NSUInteger)> &visit) {
  // A NO from the visitor leaves the whole function, so the three buttons below are not visited
  // either.
  if (const auto colors = objectForKey<UIView>(self, "colorControls"))
    for (const UIViewPtr &button : colors->subviews())
      if (!visit(button, NSUInteger(button->tag()))) return;
  // Buttons the menu does not have are skipped, so the visitor always gets an object.
  for (const char *key : {"addNoteButton", "deleteButton", "rightArrowButton"})
    if (const auto button = objectForKey<UIView>(self, key))
      if (!visit(button, 0)) return;
}
void menuClearReferences(NSObject &self) {
  // The same walk as in menuDidLoad, so each button given a reference there loses it here,
  // provided the menu still has it.
  enumerateMenuButtons(self, [](const UIViewPtr &button, NSUInteger) {
    qvaxSetParentAnnotationPopoverViewController(*button, nullptr);
    return true;
  });
}
void labelMenuItem(const UIViewPtr &item, const QString &label) {
  // Callers pass lookup results without testing them, so null is accepted.
  if (!item) return;
  item->setAccessibilityLabel(label);
  // Replaces the traits altogether, with none of the earlier ones kept.
  item->setAccessibilityTraits(QVAccessibilityTraitHighlightMenuButton);
}
void menuDidLoad(NSObject &self) {
  const UIViewControllerPtr menu = sharedController(self);
  enumerateMenuButtons(self, [&menu](const UIViewPtr &button, NSUInteger tag) {
    // Indexed by the button's tag: 1 to 4 are the colours and 6 is the underline. Tags 0 and 5
    // have no key, so those buttons keep their label; add-note, delete and the arrow come with tag
    // 0 and are labelled further down.
    static const char *const keys[] = {
        nullptr, "highlight.color.yellow", "highlight.color.green", "highlight.color.blue", "highlight.color.pink",
        nullptr, "highlight.underline"};
    // The bound is tested before the table is read. A negative tag has become a very large
    // unsigned number and fails it too.
    if (tag < std::size(keys) && keys[tag])
      if (const QString label = localizedString(keys[tag]); !label.isNull()) button->setAccessibilityLabel(label);
    button->setAccessibilityTraits(QVAccessibilityTraitHighlightMenuButton);
    // Lets an escape on a button reach the menu through the UIView hook.
    qvaxSetParentAnnotationPopoverViewController(*button, menu);
    return true;
  });
  const auto bar = objectForKey<NSObject>(self, "calloutBar");
  const QVariantList controls = bar ? qvaxValueForKey(*bar, QStringLiteral("controls")).toList() : QVariantList();
  // The controls are known by position, so another number of them cannot be matched. In that case
  // the labelling ends here, for the outlet buttons below as well.
  if (controls.size() != 4) return;
  std::vector<UIViewPtr> c;
  for (const QVariant &control : controls)
    c.push_back(NSObjectFromVariant<UIView>(control));
  // Position 0 holds the colours. Off the pad it is made an element of its own with a spoken name.
  if (!QVDeviceIsPadIdiom() && c[0]) {
    labelMenuItem(c[0], localizedString("highlight.colors"));
    c[0]->setIsAccessibilityElement(true);
  }
  // A missing annotation reads as an empty note, so it is spoken as creating one; with a text it
  // is spoken as editing.
  const QString note = qvaxValueForKeyPath(self, QStringLiteral("annotation.annotationNote")).toString();
  const QString noteLabel = localizedString(note.isEmpty() ? "create.annotation" : "edit.annotation");
  // Position 2 is the note, 1 is delete and 3 is the arrow. Each label goes to the control in the
  // bar and to the matching outlet button, whichever of them exists.
  labelMenuItem(c[2], noteLabel);
  labelMenuItem(objectForKey<UIView>(self, "addNoteButton"), noteLabel);
  labelMenuItem(c[1], localizedString("delete.annotation"));
  labelMenuItem(objectForKey<UIView>(self, "deleteButton"), localizedString("delete.annotation"));
  labelMenuItem(c[3], localizedString("show.next.items.menu.button"));
  labelMenuItem(objectForKey<UIView>(self, "rightArrowButton"), localizedString("show.next.items.menu.button"));
}

std::vector<NSOverlayMethod> highlightMenuMethods() {
  // The buttons are reached through the menu's members, so the references are cleared before super
  // can release those.
  const auto clearThenSuper = [](NSObject &self, const NSSuper<void()> &super) {
    menuClearReferences(self);
    super();
  };
  return {
      method<void()>("dealloc", clearThenSuper),
      method<void()>("releaseOutlets", clearThenSuper),
      method<void()>("viewDidLoad",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       // The buttons and the callout bar are looked up by key, so super has to
                       // load them first.
                       super();
                       menuDidLoad(self);
                     }),
      method<void()>("showColorControlsMenu:",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       const auto colors = objectForKey<UIView>(self, "colorControls");
                       // The reader moves to the first colour. With no colour controls the focus
                       // stays where it is.
                       if (colors && !colors->subviews().empty())
                         post(QVAccessibilityFocusNotification, UIAccessibilityPtr(colors->subviews().front()));
                     }),
      method<void()>("didShow",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // The focus goes to the first selected button, or to the first button of
                       // all when none is selected.
                       UIViewPtr first, selected;
                       enumerateMenuButtons(self, [&](const UIViewPtr &button, NSUInteger) {
                         if (!first) first = button;
                         if (qvaxBoolForKey(*button, QStringLiteral("isSelected"))) selected = button;
                         // Stops at the first selected button, so a later one cannot replace it.
                         return !selected;
                       });
                       post(QVAccessibilityFocusNotification, UIAccessibilityPtr(selected ? selected : first));
                     }),
      method<void()>("p_updateAppearance",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       enumerateMenuButtons(self, [](const UIViewPtr &button, NSUInteger) {
                         // Clears the button and selected bits and keeps the others, then adds the
                         // menu's trait. Selected comes back just for a button that is selected
                         // now, so one that was deselected loses it.
                         UIAccessibilityTraits traits = (button->accessibilityTraits() &
                                                         ~(UIAccessibilityTraitButton | UIAccessibilityTraitSelected)) |
                                                        QVAccessibilityTraitHighlightMenuButton;
                         if (qvaxBoolForKey(*button, QStringLiteral("isSelected")))
                           traits |= UIAccessibilityTraitSelected;
                         button->setAccessibilityTraits(traits);
                         return true;
                       });
                     }),
  };
}

std::vector<NSOverlayMethod> highlightedTextLabelMethods() {
  return {
      method<QString()>(
          "accessibilityLabel",
          [](NSObject &self, const NSSuper<QString()> &) {
            // Speaks the text held by the annotation and not the label's own. A missing annotation
            // gives an empty text, which the hook below uses.
            return qvaxValueForKeyPath(self, QStringLiteral("annotation.annotationSelectedText")).toString();
          }),
      method<bool()>("isAccessibilityElement",
                     [](NSObject &self, const NSSuper<bool()> &) {
                       UIAccessibility *element = asElement(self);
                       // Inside a table cell the label is never an element of its own, whatever
                       // its text. The search covers the whole chain of containers, so the cell
                       // need not be the direct one.
                       if (element && qvaxAncestorIsKindOf(*element, QStringLiteral("UITableViewCell"))) return false;
                       // Elsewhere it is an element as long as there is something to speak, which
                       // the label hook above decides.
                       return element && !element->accessibilityLabel().isEmpty();
                     }),
  };
}

// Margin notes: the layer stored under an added note becomes a button that speaks the note.
const char kMarginNotesDelegateKey = 0;

std::vector<NSOverlayMethod> marginNotesMethods() {
  return {
      method<void(NSObjectPtr)>(
          "addMarginNote:", [](NSObject &self, const NSSuper<void(NSObjectPtr)> &super, NSObjectPtr note) {
            // Super adds the note first, since its layer is looked up right after.
            super(note);
            const QVariant layers = qvaxValueForKey(self, QStringLiteral("marginNoteLayers"));
            // A member that is missing or of another type ends the hook here; the note itself has
            // been added all the same.
            if (layers.metaType() != QMetaType::fromType<AEMarginNoteLayers>()) return;
            // The note is the key. One that is not an AEMarginNote becomes null in the cast.
            const CALayerPtr layer =
                layers.value<AEMarginNoteLayers>().objectForKey(std::dynamic_pointer_cast<AEMarginNote>(note));
            if (!layer) return;
            // The note itself may be null, so it is tested before it is read. Without an
            // annotation the element is still made.
            const auto annotation = note ? objectForKey<NSObject>(*note, "annotation") : nullptr;
            const auto element = UIAccessibilityLayerElement::forLayer(layer);
            element->setIsAccessibilityElement(true);
            // Empty parts are dropped in the join, so a note without text is spoken with the
            // general name alone and no trailing comma.
            element->setAccessibilityLabel(QVAccessibilityJoinStrings(
                {localizedString("margin.note"),
                 annotation ? qvaxValueForKey(*annotation, QStringLiteral("annotationNote")).toString() : QString()}));
            // The cast gives null for a null annotation and for one that does not speak; the value
            // is then null.
            const auto *spoken = dynamic_cast<const UIAccessibility *>(annotation.get());
            element->setAccessibilityValue(spoken ? spoken->accessibilityLabel() : QString());
            // The delegate is optional. Without one that can answer, this hook sets no container
            // on the element.
            const NSObjectPtr delegate = qvaxAccessibilityDelegate(self);
            if (auto *answers = dynamic_cast<AEMarginNotesControllerAccessibilityDelegate *>(delegate.get()))
              element->setAccessibilityContainer(
                  answers->accessibilityContainerForMarginNoteLayersInMarginNotesController(self));
            element->setAccessibilityTraits(UIAccessibilityTraitButton);
          }),
  };
}

} // namespace

// Null until a delegate is set. The address of kMarginNotesDelegateKey identifies the association.
NSObjectPtr qvaxAccessibilityDelegate(const NSObject &marginNotesController) {
  return NSObjectFromVariant<NSObject>(marginNotesController.associatedObject(&kMarginNotesDelegateKey));
}

void qvaxSetAccessibilityDelegate(NSObject &marginNotesController, const NSObjectPtr &delegate) {
  // Kept without retaining, so the controller does not prolong the delegate's life; its owner has
  // to keep it alive for as long as it is set.
  marginNotesController.setAssociatedObject(&kMarginNotesDelegateKey, NSObjectVariant(delegate),
                                            NSAssociationPolicy::Unretained);
}

// This and the functions below all work alike: the overlay type gives the overlay's name, the
// string names the target, and the method list is built at the call. Nothing happens when no class
// has that name, so a misspelt target goes unnoticed.
void AEMarginNotesControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<AEMarginNotesControllerAccessibility>(QStringLiteral("AEMarginNotesController"),
                                                                    marginNotesMethods());
}

// Grafted onto the base class of views, which is why the hooks test the tag, and fall back on
// super where they can, before they act.
void QVUIViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVUIViewAccessibility>(QStringLiteral("UIView"), uiViewMethods());
}

void QVAccessibilityLabelAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVAccessibilityLabelAccessibility>(QStringLiteral("UILabel"), labelMethods());
}

void QVExpandingLabelAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVExpandingLabelAccessibility>(QStringLiteral("QVExpandingLabel"),
                                                             expandingLabelMethods());
}

void QVNowPlayingBackButtonAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVNowPlayingBackButtonAccessibility>(QStringLiteral("QVNowPlayingBackButton"),
                                                                   nowPlayingBackButtonMethods());
}

void QVGridViewCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVGridViewCellAccessibility>(QStringLiteral("QVGridViewCell"), gridViewCellMethods());
}

void QVViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVViewControllerAccessibility>(QStringLiteral("QVViewController"),
                                                             viewControllerMethods());
}

void QVGridViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVGridViewAccessibility>(QStringLiteral("QVGridView"), gridViewMethods());
}

void QVPopupControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVPopupControllerAccessibility>(QStringLiteral("QVPopupController"),
                                                              popupControllerMethods());
}

void QVFlipViewTransitionAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVFlipViewTransitionAccessibility>(QStringLiteral("QVFlipViewTransition"),
                                                                 flipViewTransitionMethods());
}

// The hooks act on the controller through a cast to UIPopoverController, while its view gets its
// own overlay below; the dismiss notification joins the two.
void QVPopoverControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVPopoverControllerAccessibility>(QStringLiteral("QVPopoverController"),
                                                                popoverControllerMethods());
}

void QVPopoverViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVPopoverViewAccessibility>(QStringLiteral("QVPopoverView"), popoverViewMethods());
}

void AENoteEditorControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<AENoteEditorControllerAccessibility>(QStringLiteral("AENoteEditorController"),
                                                                   noteEditorMethods());
}

// Works together with the UIView overlay, which answers escape for the view tagged here.
void AEAnnotationPopoverViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<AEAnnotationPopoverViewControllerAccessibility>(
      QStringLiteral("AEAnnotationPopoverViewController"), annotationPopoverMethods());
}

void AEHighlightColorEditorControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<AEHighlightColorEditorControllerAccessibility>(
      QStringLiteral("AEHighlightColorEditorController"), highlightMenuMethods());
}

void AEHighlightedTextLabelAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<AEHighlightedTextLabelAccessibility>(QStringLiteral("AEHighlightedTextLabel"),
                                                                   highlightedTextLabelMethods());
}

void QVSkipBackButtonAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVSkipBackButtonAccessibility>(QStringLiteral("QVSkipBackButton"),
                                                             skipBackButtonMethods());
}

void QVSearchFieldAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVSearchFieldAccessibility>(QStringLiteral("QVSearchField"), searchFieldMethods());
}

void QVRadialProgressButtonAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVRadialProgressButtonAccessibility>(QStringLiteral("QVRadialProgressButton"),
                                                                   radialProgressButtonMethods());
}

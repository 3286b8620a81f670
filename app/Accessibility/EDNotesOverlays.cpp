/*
 * Adjusts the notes screens mostly by letting the target do its work and then naming, tagging or
 * hiding what it made. Bar items pass through one shared helper, while rows and the note body are
 * reached as members by key. Two hooks only leave an identification on an object, which other
 * overlays read to decide how to speak it. No state is kept here beyond what is set on those
 * objects.
 */
#include "Accessibility/EDNotesOverlays.h"

#include "Accessibility/EDOverlaySupport.h"
#include "Accessibility/NSObject+QVAccessibilitySafeCategory.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIView.h"

#include <functional>

using namespace ED::overlay;

namespace {

using namespace QV;

// A bar item made by the target, then named.
NSOverlayMethod namedItem(const char *selector, std::function<QString()> label) {
  // The label comes as a function, not as text, so the string is looked up whenever the target
  // hands out the item and not once at installation.
  return method<UIBarButtonItemPtr()>(
      selector, [label = std::move(label)](NSObject &, const NSSuper<UIBarButtonItemPtr()> &super) {
        UIBarButtonItemPtr item = super();
        // A target without this item returns null, which is passed on before anything is named.
        if (!item) return item;
        const QString text = label();
        item->setAccessibilityLabel(text);
        // An item drawn by a view of its own is read as that view.
        if (const auto view = item->customView()) view->setAccessibilityLabel(text);
        return item;
      });
}

} // namespace

void EDNotesPageViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDNotesPageViewControllerAccessibility>(
      QStringLiteral("EDNotesPageViewController"),
      {namedItem("trashButtonItem", [] { return L("delete"); }),
       namedItem("composeButtonItem", [] { return L("compose.button"); })});
}

void EDNotesViewControllerHelperAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDNotesViewControllerHelperAccessibility>(
      QStringLiteral("EDNotesViewControllerHelper"),
      {namedItem("trashButtonItem", [] { return L("delete"); }),
       namedItem("composeButtonItem", [] { return L("compose.button"); }),
       namedItem("shareButtonItem", [] { return L("share.button"); })});
}

void EDNoteCellAccessibility::_initializeSafeCategory() {
  using Link = std::shared_ptr<UIButton>;
  installCategoryOnClassNamed<EDNoteCellAccessibility>(
      QStringLiteral("EDNoteCell"), {method<Link()>("paginetLink", [](NSObject &, const NSSuper<Link()> &super) {
        Link link = super();
        // The button overlay hides a link so tagged while it has no label.
        if (link) qvaxSetIdentification(*link, QStringLiteral("paginetLink"));
        return link;
      })});
}

void EDBaseBookNoteCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDBaseBookNoteCellAccessibility>(
      QStringLiteral("EDBaseBookNoteCell"), {method<void()>("_addButtons", [](NSObject &self, const NSSuper<void()> &super) {
        // The target adds its buttons first, so that a cover button made in this call is found.
        super();
        // The row itself opens the book; its cover is no element of its own.
        if (const auto cover = qvaxObjectForKey<UIAccessibility>(self, QStringLiteral("_coverButton")))
          cover->setIsAccessibilityElement(false);
      })});
}

void EDHighlightNoteCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDHighlightNoteCellAccessibility>(
      QStringLiteral("EDHighlightNoteCell"),
      {method<bool()>("_accessibilityAvoidsMockViewContainers", [](NSObject &self, const NSSuper<bool()> &) {
        // False only for an element with a UITableView above it. Outside a table, or for an object
        // that is no element, the answer is true.
        const auto *element = dynamic_cast<UIAccessibility *>(&self);
        return !element || !qvaxAncestorIsKindOf(*element, QStringLiteral("UITableView"));
      })});
}

void EDNoteDrilldownViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDNoteDrilldownViewControllerAccessibility>(
      QStringLiteral("EDNoteDrilldownViewController"),
      {method<void()>("_setupViews", [](NSObject &self, const NSSuper<void()> &super) {
        // The body is tagged after the views are set up, as the lookup by key needs the text view
        // to exist.
        super();
        // The text view overlay names it and reads the note header beside it.
        if (const auto body = qvaxObjectForKey<NSObject>(self, QStringLiteral("_bodyTextView")))
          qvaxSetIdentification(*body, QStringLiteral("NotesTextViewWithChildren"));
      })});
}

/*
 * Adjusts what the screen reader is told by UIKit's own views and by the application's common
 * ones, and defines the small helpers that other overlays use to read, set and announce labels.
 * Overrides on broad classes such as UILabel and UIButton run for all instances, so they pick
 * their targets by identifier, ancestor or associated object and mostly pass the rest on to super.
 * Overrides on the application's own classes are often put together from small factories. Some
 * answers depend on each other, such as a table's element count, lookup and index, and must be
 * changed together.
 */
#include "Accessibility/EDUIKitOverlays.h"

#include "Accessibility/EDAccessibilitySafeCategories.h"
#include "Accessibility/EDAccessibilityUtilities.h"
#include "Accessibility/EDOverlaySupport.h"
#include "Accessibility/QVAccessibilityUtilities.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITextView.h"

#include <cmath>
#include <limits>
#include <optional>

using namespace ED::overlay;

namespace ED::overlay {

// A missing member gives a null string, which callers can test with isEmpty or hand to a join.
QString labelOf(const NSObject &self, const char *key) {
  const auto element = member<UIAccessibility>(self, key);
  return element ? element->accessibilityLabel() : QString();
}
// Does nothing when the member is missing, so annotating functions can run before a subview
// exists.
void setLabel(const NSObject &self, const char *key, const QString &label) {
  if (const auto element = member<UIAccessibility>(self, key)) element->setAccessibilityLabel(label);
}

// Overrides receive a plain NSObject, so these casts are checked and give null when the object
// isn't of the wanted kind. Callers must test the result.
UIView *asView(NSObject &self) { return dynamic_cast<UIView *>(&self); }
UIAccessibility *asElement(NSObject &self) { return dynamic_cast<UIAccessibility *>(&self); }
const UIAccessibility *asElement(const NSObject &self) { return dynamic_cast<const UIAccessibility *>(&self); }

// Tells the screen reader that elements on the screen have come or gone. No element is passed
// along, so none is named to take the focus.
void postLayoutChanged() { UIAccessibilityPostNotification(UIAccessibilityLayoutChangedNotification); }
void announce(const QString &text) {
  // An empty announcement says nothing but interrupts what is being read.
  if (!text.isEmpty()) UIAccessibilityPostNotification(UIAccessibilityAnnouncementNotification, text);
}

} // namespace ED::overlay

namespace {

// An object that is no accessibility element gives a null string, which equals none of the
// identifiers compared in this file.
QString identifierOf(NSObject &self) {
  const UIAccessibility *element = asElement(self);
  return element ? element->accessibilityIdentifier() : QString();
}

// A settings label speaks for its switch: nullopt for other labels, null when the switch is absent.
std::optional<UIViewPtr> switchForLabel(NSObject &self) {
  // The pairing goes by identifier: a label called "SubscriptionLabel" looks for
  // "SubscriptionSwitch" among the subviews of its own superview. A switch nested deeper, or in
  // another container, isn't found.
  const QString identifier = identifierOf(self);
  QString wanted;
  if (identifier == QLatin1String("SubscriptionLabel"))
    wanted = QStringLiteral("SubscriptionSwitch");
  else if (identifier == QLatin1String("AutoDownloadLabel"))
    wanted = QStringLiteral("AutoDownloadSwitch");
  else
    return std::nullopt;
  // A settings label outside any view hierarchy gives a null view, not nullopt, so it counts as a
  // label whose switch is absent.
  UIView *label = asView(self);
  const UIViewPtr parent = label ? label->superview() : nullptr;
  if (!parent) return UIViewPtr();
  for (const UIViewPtr &sibling : parent->subviews())
    if (sibling->accessibilityIdentifier() == wanted) return sibling;
  return UIViewPtr();
}

// These overrides make a settings label act as its switch while it keeps its own text as the
// label. In each, !sibling asks whether this is an ordinary label, which goes to super, and
// *sibling whether the switch was found. Without the switch the value and traits are empty and the
// frame is zero, so the label doesn't pose as a control that works.
std::vector<NSOverlayMethod> labelMethods() {
  return {
      method<QString()>("accessibilityValue",
                        [](NSObject &self, const NSSuper<QString()> &super) {
                          const auto sibling = switchForLabel(self);
                          if (!sibling) return super();
                          return *sibling ? (*sibling)->accessibilityValue() : QString();
                        }),
      method<UIAccessibilityTraits()>("accessibilityTraits",
                                      [](NSObject &self, const NSSuper<UIAccessibilityTraits()> &super) {
                                        const auto sibling = switchForLabel(self);
                                        if (!sibling) return super();
                                        return *sibling ? (*sibling)->accessibilityTraits()
                                                        : UIAccessibilityTraitNone;
                                      }),
      method<CGRect()>("accessibilityFrame",
                       [](NSObject &self, const NSSuper<CGRect()> &super) {
                         const auto sibling = switchForLabel(self);
                         if (!sibling) return super();
                         // The frame covers both views. A label at (0, 0) of size 200 by 44 and a
                         // switch at (260, 6) of size 51 by 31 give one frame at (0, 0) of size
                         // 311 by 44.
                         return *sibling ? CGRectUnion(super(), (*sibling)->accessibilityFrame()) : CGRectZero;
                       }),
      method<CGPoint()>("accessibilityActivationPoint",
                        [](NSObject &self, const NSSuper<CGPoint()> &super) {
                          const auto sibling = switchForLabel(self);
                          if (!sibling) return super();
                          // A double tap must land on the switch. The middle of the joined frame
                          // wouldn't do: in a frame 311 wide it lies at 155.5, which is still on a
                          // label 200 wide.
                          return *sibling ? (*sibling)->accessibilityActivationPoint() : CGPointZero;
                        }),
  };
}

// A check button names its assignment: the row's course title, else the widget's title.
QString checkButtonLabel(NSObject &self) {
  // The row is looked for first, and the widget only when there is no row. A row with an empty
  // title therefore doesn't fall back to a widget around it.
  UIButton *button = dynamic_cast<UIButton *>(&self);
  const bool selected = button && button->isSelected();
  QString title;
  if (button) {
    if (const auto cell = ED::_axFindSuperviewOfClass(*button, QStringLiteral("EDAssignmentCell")))
      title = labelOf(*cell, "_courseTitleLabel");
    else if (const auto widget = ED::_axFindSuperviewOfClass(*button, QStringLiteral("EDAssignmentWidget")))
      title = labelOf(*widget, "_titleLabel");
  }
  // Without a title only the state is spoken, since the longer format would leave a gap where the
  // name belongs.
  if (title.isEmpty()) return L(selected ? "checked" : "unchecked");
  return EDAccessibilityLocalizedFormat(QString::fromUtf8(selected ? "assignment.checked" : "assignment.unchecked"),
                                        {title});
}

std::vector<NSOverlayMethod> buttonMethods() {
  return {
      method<CGRect()>("accessibilityFrame",
                       [](NSObject &self, const NSSuper<CGRect()> &super) {
                         // This test uses qvaxIdentification, while most others here use the
                         // accessibility identifier; the two are read in different ways, so a name
                         // set for one need not match the other. The info button's frame shrinks
                         // to its image and is zero when it has none.
                         if (QV::qvaxIdentification(self) != QLatin1String("InfoButton")) return super();
                         const UIButton *button = dynamic_cast<const UIButton *>(&self);
                         const UIImageViewPtr image = button ? button->imageView() : nullptr;
                         return image ? image->accessibilityFrame() : CGRectZero;
                       }),
      method<QString()>("accessibilityLabel",
                        [](NSObject &self, const NSSuper<QString()> &super) {
                          // The comparisons are case-sensitive, and the names don't share one
                          // style: "composeButton" starts with a small letter and "CheckButton"
                          // with a capital. The text is looked up on each query and replaces any
                          // label set on the button. Other identifiers keep super's label.
                          const QString identifier = identifierOf(self);
                          if (identifier == QLatin1String("composeButton")) return L("compose.button");
                          if (identifier == QLatin1String("searchButton")) return L("search.button");
                          if (identifier == QLatin1String("downloadButton")) return L("download.button");
                          if (identifier == QLatin1String("shareButton")) return L("share.button");
                          if (identifier == QLatin1String("CheckButton")) return checkButtonLabel(self);
                          return super();
                        }),
      method<bool()>("isAccessibilityElement",
                     [](NSObject &self, const NSSuper<bool()> &super) {
                       // These buttons are left out while they have nothing to say. With a label
                       // the decision goes back to super, so this test can only hide a button and
                       // never forces it to be an element. The materials list overlay sets the
                       // "FilterButton" identifier.
                       if (QV::qvaxIdentification(self) == QLatin1String("paginetLink") ||
                           identifierOf(self) == QLatin1String("FilterButton")) {
                         const UIAccessibility *element = asElement(self);
                         if (!element || element->accessibilityLabel().isEmpty()) return false;
                       }
                       return super();
                     }),
      method<UIAccessibilityTraits()>("accessibilityTraits",
                                      [](NSObject &self, const NSSuper<UIAccessibilityTraits()> &super) {
                                        // Super's traits are replaced, not added to. A selected
                                        // button would otherwise carry the selected trait as well,
                                        // although checkButtonLabel already speaks the state.
                                        return identifierOf(self) == QLatin1String("CheckButton")
                                                   ? UIAccessibilityTraitButton
                                                   : super();
                                      }),
  };
}

// An image view counts as a grip only if annotateOutlineGrabber has stored a row on it; others
// keep their label. The row's description is built on each query, so it follows edits to the row.
std::vector<NSOverlayMethod> imageViewMethods() {
  return {method<QString()>("accessibilityLabel", [](NSObject &self, const NSSuper<QString()> &super) {
    const NSObjectPtr row =
        NSObjectFromVariant<NSObject>(self.associatedObject(&EDAXAssociatedOutlineEditorCellKey));
    if (!row) return super();
    return EDAccessibilityLocalizedFormat(QStringLiteral("outline.reorder.format"),
                                          {ED::_axOutlineEditorCellDescription(*row)});
  })};
}

// The note header above a text view: its delegate's header view, when the delegate has one.
UIViewPtr headerViewOfTextView(NSObject &self) {
  // Gives null when the object is no text view, when there is no delegate, or when the delegate
  // has no such view. The scroll override below then takes the header height as 0.
  const UITextView *text = dynamic_cast<const UITextView *>(&self);
  const auto delegate = text ? std::dynamic_pointer_cast<NSObject>(text->delegate()) : nullptr;
  return delegate ? member<UIView>(*delegate, "_headerView") : nullptr;
}

bool isNotesTextView(const NSObject &self) {
  return QV::qvaxIdentification(self) == QLatin1String("NotesTextViewWithChildren");
}

std::vector<NSOverlayMethod> textViewMethods() {
  using Views = std::vector<UIViewPtr>;
  return {
      method<Views()>("_accessibilitySupplementaryHeaderViews",
                      [](NSObject &self, const NSSuper<Views()> &) {
                        // Text views other than the notes one get an empty list here, not super's
                        // answer.
                        const UIAccessibility *element = asElement(self);
                        return isNotesTextView(self) && element ? element->_accessibleSubviews() : Views();
                      }),
      method<QString()>("accessibilityLabel",
                        [](NSObject &self, const NSSuper<QString()> &super) {
                          return isNotesTextView(self) ? L("body.textfield") : super();
                        }),
      // Whatever frame is asked for, the text goes back to its top, just under the note header.
      method<bool(CGRect, UIViewPtr)>(
          "_accessibilityScrollToFrame:forView:", [](NSObject &self, const NSSuper<bool(CGRect, UIViewPtr)> &, CGRect,
                                                     UIViewPtr) {
            UITextView *text = dynamic_cast<UITextView *>(&self);
            if (!text) return false;
            // The header takes up the space above the text, so the top lies at a negative offset.
            // A header 80.4 high gives a top of -80, and no header gives 0. The override isn't
            // limited to the notes text view.
            const UIViewPtr header = headerViewOfTextView(self);
            const double top = -std::round(header ? header->frame().size.height : 0);
            const CGPoint offset = text->contentOffset();
            // The result says whether the text moved. After a scroll to -80 the next call finds
            // the same offset and returns false, so repeated requests don't report progress.
            // Rounding the height makes the target a whole number that the offset can match.
            if (std::abs(offset.y - top) <= std::numeric_limits<double>::epsilon()) return false;
            // Only the vertical position changes; the horizontal one is kept.
            text->setContentOffset({offset.x, top});
            return true;
          }),
  };
}

// Only the bar with this identifier gets the fixed priority of 1000; other navigation bars keep
// the one from super.
std::vector<NSOverlayMethod> navigationBarMethods() {
  return {method<NSInteger()>("_accessibilitySortPriority", [](NSObject &self, const NSSuper<NSInteger()> &super) {
    return identifierOf(self) == QLatin1String("NavBarAboveNavController") ? NSInteger(1000) : super();
  })};
}

using ItemFactory = std::shared_ptr<UIBarButtonItem>();

// The key is captured as a bare pointer and read whenever an item is made, so it must outlive the
// overlay; a string literal does. A null item is passed on without a label.
NSOverlayMethod labelledBarItem(const char *selector, const char *key) {
  return method<ItemFactory>(
      selector,
      [key](NSObject &, const NSSuper<ItemFactory> &super) {
        auto item = super();
        if (item) item->setAccessibilityLabel(L(key));
        return item;
      },
      true);
}

std::vector<NSOverlayMethod> themeMethods() {
  return {
      method<ItemFactory>(
          "backButtonItemWithTitle:target:action:",
          [](NSObject &, const NSSuper<ItemFactory> &super) {
            auto item = super();
            // The traits go to the first subview of the custom view, so the order of subviews in
            // there matters. The emptiness test must come first, as front() on an empty vector is
            // undefined. The traits are replaced, not added to.
            const UIViewPtr custom = item ? item->customView() : nullptr;
            if (custom && !custom->subviews().empty())
              custom->subviews().front()->setAccessibilityTraits(UIAccessibilityTraitButton |
                                                                 EDAccessibilityTraitBackButton);
            return item;
          },
          true),
      labelledBarItem("searchButtonItemWithTarget:action:", "search.button"),
      labelledBarItem("shareButtonItemWithTarget:action:", "share.button"),
      labelledBarItem("settingsButtonItemWithTarget:action:", "settings"),
  };
}

// The table shows its empty-content view while that view exists and is not hidden.
bool hasEmptyContent(const NSObject &self) {
  // A missing member counts as not shown, so a table that hasn't made the view yet behaves like an
  // ordinary one.
  const auto empty = member<UIView>(self, "_emptyContentView");
  return empty && !empty->isHidden();
}

// While the empty-content view shows, the table presents it as its single element. The count is 1,
// a lookup gives that view whatever the index, and the view's index is 0. These answers must
// agree, or the reader would ask for elements that the table doesn't have.
std::vector<NSOverlayMethod> tableViewMethods() {
  return {
      method<UIAccessibilityTraits()>("accessibilityTraits",
                                      [](NSObject &self, const NSSuper<UIAccessibilityTraits()> &super) {
                                        // A table inside an EDNotepadView reports no traits of its
                                        // own; elsewhere super decides.
                                        const UIAccessibility *element = asElement(self);
                                        return element && QV::qvaxAncestorIsKindOf(*element,
                                                                                    QStringLiteral("EDNotepadView"))
                                                   ? UIAccessibilityTraitNone
                                                   : super();
                                      }),
      method<void()>("updateNoContentVisibility",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       // The state is read on both sides of super, because super may show or hide
                       // the view. The notification goes out only when the state has changed, so a
                       // repeated update doesn't disturb the reader.
                       const bool before = hasEmptyContent(self);
                       super();
                       if (hasEmptyContent(self) != before) postLayoutChanged();
                     }),
      method<NSInteger()>("accessibilityElementCount",
                          [](NSObject &self, const NSSuper<NSInteger()> &super) {
                            return hasEmptyContent(self) ? NSInteger(1) : super();
                          }),
      method<UIAccessibilityPtr(NSInteger)>(
          "accessibilityElementAtIndex:",
          [](NSObject &self, const NSSuper<UIAccessibilityPtr(NSInteger)> &super, NSInteger index) {
            return hasEmptyContent(self) ? UIAccessibilityPtr(member<UIView>(self, "_emptyContentView")) : super(index);
          }),
      method<NSInteger(UIAccessibilityPtr)>(
          "indexOfAccessibilityElement:",
          [](NSObject &self, const NSSuper<NSInteger(UIAccessibilityPtr)> &super, UIAccessibilityPtr element) {
            return hasEmptyContent(self) ? NSInteger(0) : super(element);
          }),
      method<bool()>("isAccessibilityElement",
                     [](NSObject &self, const NSSuper<bool()> &super) {
                       // A container that is an element itself hides its contents, so the table
                       // must answer false for the empty-content view to be reached.
                       return hasEmptyContent(self) ? false : super();
                     }),
  };
}

// Super is not asked, so the view is an element even when its label is empty.
NSOverlayMethod alwaysElement() {
  return method<bool()>("isAccessibilityElement", [](NSObject &, const NSSuper<bool()> &) { return true; });
}
// The member's label is read on each query, so a changed text is spoken without setting anything
// again. The key is captured as a pointer and must be a literal or live as long; the same holds
// for the next two factories.
NSOverlayMethod labelFromMember(const char *key) {
  return method<QString()>("accessibilityLabel",
                           [key](NSObject &self, const NSSuper<QString()> &) { return labelOf(self, key); });
}
// The order of the keys is the order in which the texts are spoken.
NSOverlayMethod joinedLabel(const char *first, const char *second) {
  return method<QString()>("accessibilityLabel", [first, second](NSObject &self, const NSSuper<QString()> &) {
    return QVAccessibilityJoinStrings({labelOf(self, first), labelOf(self, second)});
  });
}
NSOverlayMethod hint(const char *key) {
  return method<QString()>("accessibilityHint", [key](NSObject &, const NSSuper<QString()> &) { return L(key); });
}

// A count of "1" takes the singular text and "3" the plural. A text such as "99+" isn't a number,
// so toInt gives 0 and the plural is used with the text unchanged. An empty count gives a null
// string, which backgroundedLabelMethods uses to hide the badge.
QString badgeLabel(const NSObject &self) {
  const QString count = labelOf(self, "_labelView");
  if (count.isEmpty()) return QString();
  return EDAccessibilityLocalizedFormat(count.toInt() == 1 ? QStringLiteral("new.item") : QStringLiteral("new.items"),
                                        {count});
}

std::vector<NSOverlayMethod> backgroundedLabelMethods() {
  return {
      method<QString()>("accessibilityLabel",
                        [](NSObject &self, const NSSuper<QString()> &) { return badgeLabel(self); }),
      method<bool()>("isAccessibilityElement",
                     [](NSObject &self, const NSSuper<bool()> &) {
                       // A badge marked "IgnoreLabel" is never an element, even when it shows a
                       // count. Other badges are elements only while there is something to speak.
                       if (QV::qvaxIdentification(self) == QLatin1String("IgnoreLabel")) return false;
                       return !badgeLabel(self).isEmpty();
                     }),
  };
}

std::vector<NSOverlayMethod> cellButtonMethods() {
  return {
      method<QString()>("accessibilityValue",
                        [](NSObject &self, const NSSuper<QString()> &) {
                          // A switch on the right side wins over a text there, and its state is
                          // spoken as on or off. With neither the value is empty, and super isn't
                          // asked.
                          if (const auto toggle = member<UISwitch>(self, "customRightView"))
                            return L(toggle->isOn() ? "cell.button.on" : "cell.button.off");
                          const auto label = member<UILabel>(self, "rightLabel");
                          return label ? label->text() : QString();
                        }),
      method<CGPoint()>("accessibilityActivationPoint",
                        [](NSObject &self, const NSSuper<CGPoint()> &super) {
                          // With a switch in the row a double tap lands on it and not on the
                          // middle of the button; otherwise super's point is kept.
                          const auto toggle = member<UISwitch>(self, "customRightView");
                          return toggle ? toggle->accessibilityActivationPoint() : super();
                        }),
  };
}

// Used after the initializer and again on the reader's load, so that an avatar view made before
// the overlay was installed gets its label too.
void labelAvatarPhoto(NSObject &self) {
  if (const auto button = member<UIAccessibility>(self, "_avatarButton"))
    button->setAccessibilityLabel(L("teacher.avatar.photo"));
}

} // namespace

// Every UILabel passes through these overrides, so anything that isn't a settings label must fall
// through to super.
void EDUILabelAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDUILabelAccessibility>(QStringLiteral("UILabel"), labelMethods());
}

void EDUIButtonAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDUIButtonAccessibility>(QStringLiteral("UIButton"), buttonMethods());
}

// The counterpart of annotateOutlineGrabber in the teacher overlays, which stores the row that is
// read here. Without this overlay the grip would be a button that doesn't name its row.
void EDUIImageViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDUIImageViewAccessibility>(QStringLiteral("UIImageView"), imageViewMethods());
}

void EDUITextViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDUITextViewAccessibility>(QStringLiteral("UITextView"), textViewMethods());
}

void EDUINavigationBarAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDUINavigationBarAccessibility>(QStringLiteral("UINavigationBar"),
                                                              navigationBarMethods());
}

// Installed on the root class, so classes without an answer of their own inherit this one and the
// scroll status isn't spoken on entry.
void EDNSObjectAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDNSObjectAccessibility>(
      QStringLiteral("NSObject"),
      {method<bool()>("_accessibilityShouldSpeakScrollStatusOnEntry",
                      [](NSObject &, const NSSuper<bool()> &) { return false; })});
}

void EDThemeNotebookAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDThemeNotebookAccessibility>(QStringLiteral("EDThemeNotebook"), themeMethods());
}

void EDTableViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDTableViewAccessibility>(QStringLiteral("EDTableView"), tableViewMethods());
}

void EDTableSectionHeaderViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDTableSectionHeaderViewAccessibility>(QStringLiteral("EDTableSectionHeaderView"),
                                                                     {alwaysElement(), labelFromMember("_label")});
}

// The view is presented as one button that speaks its inner label, so its traits and hint must
// come from here.
void EDMoreViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDMoreViewAccessibility>(
      QStringLiteral("EDMoreView"),
      {alwaysElement(), labelFromMember("_moreLabel"),
       method<UIAccessibilityTraits()>(
           "accessibilityTraits",
           [](NSObject &, const NSSuper<UIAccessibilityTraits()> &) { return UIAccessibilityTraitButton; }),
       hint("more.button.hint")});
}

void EDBackgroundedLabelAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDBackgroundedLabelAccessibility>(QStringLiteral("EDBackgroundedLabel"),
                                                                backgroundedLabelMethods());
}

void EDCellButtonAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDCellButtonAccessibility>(QStringLiteral("EDCellButton"), cellButtonMethods());
}

// The title and the count are spoken as one text, and the view is made an element so that they are
// read in one stop.
void EDCellSimpleBubbleAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDCellSimpleBubbleAccessibility>(
      QStringLiteral("EDCellSimpleBubble"),
      {alwaysElement(), joinedLabel("_titleLabel", "_countLabel"), hint("list.filter.hint")});
}

// Unlike the bubble, the icon isn't forced to be an element: that answer is left to the class
// itself.
void EDCellSimpleIconAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDCellSimpleIconAccessibility>(
      QStringLiteral("EDCellSimpleIcon"), {joinedLabel("_titleLabel", "_countLabel"), hint("list.filter.hint")});
}

void EDDateViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDDateViewAccessibility>(
      QStringLiteral("EDDateView"),
      {joinedLabel("dateLabel", "timeLabel"),
       method<bool()>("isAccessibilityElement", [](NSObject &self, const NSSuper<bool()> &) {
         // Inside a table cell the date is no stop of its own; elsewhere it is. The ancestors are
         // checked on each query, so a view that moves between containers answers for its present
         // place.
         const UIAccessibility *element = asElement(self);
         return element && !ED::_accessibilityAncestorIsKindOf(*element, QStringLiteral("UITableViewCell"));
       })});
}

void EDAvatarViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDAvatarViewAccessibility>(
      QStringLiteral("EDAvatarView"),
      {method<void()>("initWithFallbackMode:",
                      [](NSObject &self, const NSSuper<void()> &super) {
                        // Super must run first, as the avatar button is looked up as a member of
                        // the view that it sets up.
                        super();
                        labelAvatarPhoto(self);
                      }),
       method<void()>("_accessibilityLoadAccessibilityInformation", [](NSObject &self, const NSSuper<void()> &super) {
         super();
         labelAvatarPhoto(self);
       })});
}

void QVExpandingCoreTextViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVExpandingCoreTextViewAccessibility>(
      QStringLiteral("QVExpandingCoreTextView"),
      {method<bool()>("isAccessibilityElement",
                      [](NSObject &self, const NSSuper<bool()> &) {
                        // A text view without a label is skipped, so the reader doesn't stop at
                        // something it can't speak.
                        const UIAccessibility *element = asElement(self);
                        return element && !element->accessibilityLabel().isEmpty();
                      }),
       method<void()>("tapped:", [](NSObject &, const NSSuper<void()> &super) {
         // The tap is handled before the notification is posted, so the reader looks at the layout
         // as the tap left it. It is posted after each tap, whether or not the layout has changed.
         super();
         postLayoutChanged();
       })});
}

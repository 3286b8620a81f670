/*
 * Gives the screen reader spoken labels, hints, element order and refresh signals for the posts
 * and assignment screens. The _initializeSafeCategory functions install lists of overlay methods
 * on classes looked up by name, and those methods read labels and subviews by key instead of
 * through typed members. Methods that wrap an action or a getter call super first, then relabel
 * what came back or tell the reader that the layout changed. Free helper functions build the texts
 * and frames, so the method lists are mostly wiring. The one thing kept between calls is the text
 * element stored on an assignment widget.
 */
#include "Accessibility/EDPostsOverlays.h"

#include "Accessibility/EDAccessibilityUtilities.h"
#include "Accessibility/EDOverlaySupport.h"
#include "Accessibility/QVAccessibilityUtilities.h"
#include "Accessibility/QVLibraryOverlays.h"
#include "Accessibility/UITextDelegateAccessibilityElement.h"

#include "Controllers/Posts/EDAssignmentWidget.h"
#include "Model/EDAssignmentDataSource.h"
#include "Shell/Controls/EDSimpleButton.h"
#include "Shell/Controls/EDSimpleSegmentedView.h"

#include "Foundation/dispatch.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

using namespace ED::overlay;

namespace {

using Elements = std::vector<UIAccessibilityPtr>;
using ButtonGetter = UIButtonPtr();

// Names the storage slot on the widget; widgetTextElement must read and write under the same key,
// or it would build a new element on each call.
const QString kWidgetTextElementKey = QStringLiteral("EDAXAssignmentTextElement");

// The product is taken in double and cut to an integer only afterwards, so 1.25 seconds becomes
// 1,250,000,000 ns; casting the seconds first would leave 1 second. The step runs on the main
// queue, where UIKit objects have to be used.
void postsAfter(double seconds, std::function<void()> step) {
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(seconds * double(NSEC_PER_SEC))),
                 dispatch_get_main_queue(), std::move(step));
}

// The platform's cached children of the row around the view go, and the reader reads again.
void clearRowChildrenAround(NSObject &self) {
  // If self is not a view, or no table cell is found around it, nothing is cleared but the layout
  // change is still posted.
  UIView *view = asView(self);
  if (const auto row = view ? ED::_axFindSuperviewOfClass(*view, QStringLiteral("UITableViewCell")) : nullptr)
    row->_accessibilityClearChildren();
  postLayoutChanged();
}

// --- Posts

QString postViewLabel(const NSObject &self) {
  // The unread word comes first, and only while the unread image exists and is showing. A part
  // that does not apply is passed as an empty string.
  const auto unread = member<UIView>(self, "unreadImage");
  return QVAccessibilityJoinStrings({unread && !unread->isHidden() ? L("unread") : QString(),
                                     labelOf(self, "titleLabel"), labelOf(self, "dateTimeLabel"),
                                     labelOf(self, "messageLabel"), labelOf(self, "assignmentLabel"),
                                     labelOf(self, "courseNameLabel")});
}

// --- Assignment rows

QString assignmentRowTitle(const NSObject &self) { return labelOf(self, "_messageLabel"); }

QString assignmentRowLabel(const NSObject &self) {
  // The material icon's own label is the source here. When it is empty the whole
  // "content.includes" phrase is dropped, so the reader never hears the phrase with nothing after
  // it.
  const QString material = labelOf(self, "_materialIconView");
  return QVAccessibilityJoinStrings({assignmentRowTitle(self), labelOf(self, "_courseTitleLabel"),
                                     labelOf(self, "_dateLabel"),
                                     material.isEmpty() ? QString() : LF("content.includes", {material})});
}

// The row's check button names its assignment and its state; its selection is the spoken state.
void updateAssignmentRowCheckButton(const NSObject &self, const UIButtonPtr &button) {
  // Callers pass on whatever the getter or the key lookup gave them, so a row without a check
  // button ends here.
  if (!button) return;
  const QString title = assignmentRowTitle(self);
  button->setAccessibilityLabel(LF(button->isSelected() ? "assignment.checked" : "assignment.unchecked", {title}));
  // The label already says checked or unchecked, so the selected trait is masked out to keep the
  // state from being spoken twice. The other trait bits stay as they were.
  button->setAccessibilityTraits(button->accessibilityTraits() & ~UIAccessibilityTraitSelected);
  button->setAccessibilityHint(L("checkmark.assignment.hint"));
}

// Right of the check button to the row's right edge, over the row's height, on screen.
CGRect assignmentRowTextFrame(NSObject &self) {
  UIView *row = asView(self);
  const auto button = member<UIView>(self, "_checkButton");
  // Without a row view or a check button there is nothing to measure from, and the result is the
  // zero rectangle.
  if (!row || !button) return CGRectZero;
  const auto rowPtr = std::static_pointer_cast<UIView>(row->shared_from_this());
  // The button's bounds are in its own coordinates, so they are converted to the row's before
  // being combined with the row's bounds. The result is converted to screen coordinates last, as
  // accessibility frames are expected to be.
  const CGRect r = button->convertRectToView(button->bounds(), rowPtr);
  const CGRect b = row->bounds();
  return QVAccessibilityConvertRectToScreen(
      CGRectMake(CGRectGetMaxX(r), b.origin.y, b.size.width - r.size.width, b.size.height), rowPtr);
}

// The row itself is not an element, because an element would hide the check button and text inside
// it from the reader. The button's label is a stored string, not computed on demand, so it is
// rebuilt when the getter is called, after a tap and through _axUpdateCheckButton.
std::vector<NSOverlayMethod> assignmentRowMethods() {
  return {
      method<bool()>("isAccessibilityElement", [](NSObject &, const NSSuper<bool()> &) { return false; }),
      method<QString()>("_axAssignmentTitle",
                        [](NSObject &self, const NSSuper<QString()> &) { return assignmentRowTitle(self); }),
      method<QString()>("accessibilityLabel",
                        [](NSObject &self, const NSSuper<QString()> &) { return assignmentRowLabel(self); }),
      method<void()>("_axUpdateCheckButton",
                     [](NSObject &self, const NSSuper<void()> &) {
                       updateAssignmentRowCheckButton(self, member<UIButton>(self, "_checkButton"));
                     }),
      method<ButtonGetter>("checkButton",
                           [](NSObject &self, const NSSuper<ButtonGetter> &super) {
                             // The button from super: reading it by key would come back here.
                             UIButtonPtr button = super();
                             updateAssignmentRowCheckButton(self, button);
                             return button;
                           }),
      method<void()>("checkboxButtonWasChecked:",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       // super runs before the label is rebuilt, so a selection it changes is the
                       // one spoken; in the other order the label would describe the state before
                       // the tap.
                       super();
                       updateAssignmentRowCheckButton(self, member<UIButton>(self, "_checkButton"));
                     }),
      method<CGRect()>("_accessibilityTextElementFrame",
                       [](NSObject &self, const NSSuper<CGRect()> &) { return assignmentRowTextFrame(self); }),
  };
}

// --- Assignment widgets

UIAccessibilityPtr widgetTextElement(NSObject &self) {
  // The element is made once and then handed back from the widget's storage, so the reader meets
  // the same object each time it asks. If self is not a view, nothing is stored and a later call
  // tries again.
  if (auto kept = NSObjectFromVariant<UIAccessibility>(QV::qvaxStorageValueForKey(self, kWidgetTextElementKey)))
    return kept;
  UIView *view = asView(self);
  if (!view) return nullptr;
  auto element = std::make_shared<UITextDelegateAccessibilityElement>(
      std::static_pointer_cast<UIAccessibility>(view->shared_from_this()));
  QV::qvaxStorageSetRetainedValue(self, NSObjectVariant(element), kWidgetTextElementKey);
  return element;
}

// The order of the pushes is the order of the container's elements: check button, text, detail,
// accessory. Missing parts are skipped, so a collapsed widget with no accessory view gives just
// the check button and the text.
Elements widgetElements(NSObject &self) {
  Elements elements;
  if (auto check = member<UIAccessibility>(self, "_checkButton")) elements.push_back(std::move(check));
  if (auto text = widgetTextElement(self)) elements.push_back(std::move(text));
  // The detail widget is listed only while expanded, so a collapsed widget does not offer its
  // details to the reader.
  if (QV::qvaxBoolForKey(self, QStringLiteral("isExpanded")))
    if (auto detail = member<UIAccessibility>(self, "detailWidget")) elements.push_back(std::move(detail));
  if (auto accessory = member<UIAccessibility>(self, "_accessoryView")) elements.push_back(std::move(accessory));
  return elements;
}

bool widgetIsOverdue(const NSObject &self) {
  // A missing assignment counts as not overdue.
  const auto assignment = QV::qvaxValueForKey(self, QStringLiteral("assignment")).value<EDAssignmentDataSourcePtr>();
  return assignment && assignment->isOverdue();
}

// The hint names what a tap would do, not the current state: an expanded widget gets the collapse
// text. It is empty when the widget does not support the gesture, or when it sits inside an
// EDPostDrilldownView.
QString widgetHint(NSObject &self) {
  if (!QV::qvaxBoolForKey(self, QStringLiteral("supportsExpandGesture"))) return QString();
  UIView *view = asView(self);
  if (view && ED::_axFindSuperviewOfClass(*view, QStringLiteral("EDPostDrilldownView"))) return QString();
  return L(QV::qvaxBoolForKey(self, QStringLiteral("isExpanded")) ? "collapse.assignment.widget.hint"
                                                                   : "expand.assignment.widget.hint");
}

std::vector<NSOverlayMethod> assignmentWidgetMethods() {
  return {
      method<Elements()>("accessibilityContainerElements",
                         [](NSObject &self, const NSSuper<Elements()> &) { return widgetElements(self); }),
      method<QString()>("accessibilityLabel",
                        [](NSObject &self, const NSSuper<QString()> &) {
                          return QVAccessibilityJoinStrings({labelOf(self, "_titleLabel"),
                                                             widgetIsOverdue(self) ? L("overdue") : QString(),
                                                             labelOf(self, "_dateLabel")});
                        }),
      method<QString()>("accessibilityHint", [](NSObject &self, const NSSuper<QString()> &) { return widgetHint(self); }),
      method<CGPoint()>("accessibilityActivationPoint",
                        [](NSObject &self, const NSSuper<CGPoint()> &super) {
                          // Activating the widget acts at its check button's point; without a
                          // check button the point from super is kept.
                          const auto check = member<UIAccessibility>(self, "_checkButton");
                          return check ? check->accessibilityActivationPoint() : super();
                        }),
      method<void()>("setExpanded:",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       // The flag is read before and after super, and the change is posted only if
                       // it differs. Setting true on an already expanded widget compares true with
                       // true and stays silent, while a real change alters the list widgetElements
                       // returns.
                       const bool before = QV::qvaxBoolForKey(self, QStringLiteral("isExpanded"));
                       super();
                       if (QV::qvaxBoolForKey(self, QStringLiteral("isExpanded")) != before) postLayoutChanged();
                     }),
      method<ButtonGetter>("checkButton",
                           [](NSObject &, const NSSuper<ButtonGetter> &super) {
                             UIButtonPtr button = super();
                             // The button overlay speaks it as the widget's check button.
                             if (button) button->setAccessibilityIdentifier(QStringLiteral("CheckButton"));
                             return button;
                           }),
  };
}

std::vector<NSOverlayMethod> detailedAssignmentRowMethods() {
  using WidgetGetter = EDAssignmentWidgetPtr();
  return {
      method<void()>("widgetWasTapped:",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // The order matters: super changes the widget, then the row's cached
                       // children are dropped, then the reader is told. Posting before clearing
                       // could let it read the old children again. Here self is the row, so no
                       // search for a surrounding cell is needed.
                       if (UIAccessibility *row = asElement(self)) row->_accessibilityClearChildren();
                       postLayoutChanged();
                     }),
      method<WidgetGetter>("assignmentView",
                           [](NSObject &, const NSSuper<WidgetGetter> &super) {
                             EDAssignmentWidgetPtr widget = super();
                             // The accessory's label is built from the widget's title whenever the
                             // getter runs, so it carries the title as it was at that read.
                             if (widget)
                               setLabel(*widget, "_accessoryView", LF("info.for.button", {labelOf(*widget, "_titleLabel")}));
                             return widget;
                           }),
  };
}

} // namespace

void EDPostsPageViewControllerAccessibility::_initializeSafeCategory() {
  using SwitchGetter = EDSimpleSegmentedViewPtr();
  // The class is named by a string the compiler cannot check, so renaming
  // EDPostsPageViewController means changing it here too.
  installCategoryOnClassNamed<EDPostsPageViewControllerAccessibility>(
      QStringLiteral("EDPostsPageViewController"),
      {method<SwitchGetter>("segmentedControl", [](NSObject &, const NSSuper<SwitchGetter> &super) {
        EDSimpleSegmentedViewPtr control = super();
        if (!control) return control;
        QVAccessibilityPerformSafely([&] {
          const auto &items = control->items();
          // Labels go by position: segment 0 is the calendar and segment 1 the list. Reordering
          // the segments would swap their spoken names unless these lines change with them.
          items.at(0)->setAccessibilityLabel(L("calendar.view"));
          items.at(1)->setAccessibilityLabel(L("list.view"));
        });
        return control;
      })});
}

void EDCoursePostsDetailViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDCoursePostsDetailViewControllerAccessibility>(
      QStringLiteral("EDCoursePostsDetailViewController"),
      {method<void()>("navigationController:willShowViewController:animated:",
                      [](NSObject &self, const NSSuper<void()> &super) {
                        super();
                        // If self is not a view controller, or has no navigation controller, no
                        // focus move is scheduled.
                        const auto *controller = dynamic_cast<const UIViewController *>(&self);
                        UINavigationControllerPtr navigation = controller ? controller->navigationController() : nullptr;
                        if (!navigation) return;
                        // After the push or pop has settled, the reader starts at the pane's bar.
                        postsAfter(1.25, [navigation] {
                          // The block holds the navigation controller, not self, and asks for its
                          // bar only when the delay ends. Each transition schedules its own move,
                          // so two quick ones lead to two notifications.
                          UIAccessibilityPostNotification(QVAccessibilityFocusNotification,
                                                          UIAccessibilityPtr(navigation->navigationBar()));
                        });
                      })});
}

void EDPostViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDPostViewAccessibility>(
      QStringLiteral("EDPostView"), {method<QString()>("accessibilityLabel", [](NSObject &self, const NSSuper<QString()> &) {
        return postViewLabel(self);
      })});
}

void EDPostCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDPostCellAccessibility>(
      QStringLiteral("EDPostCell"), {method<QString()>("accessibilityLabel", [](NSObject &self, const NSSuper<QString()> &) {
        // The cell speaks the label of its post view, which postViewLabel builds, so a change to
        // the wording there reaches both.
        return labelOf(self, "_postView");
      })});
}

void EDPostDrilldownViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDPostDrilldownViewAccessibility>(
      QStringLiteral("EDPostDrilldownView"), {method<void()>("widgetWasTapped:",
                                                              [](NSObject &self, const NSSuper<void()> &super) {
                                                                super();
                                                                // The tap arrives at a view inside the row, so the
                                                                // enclosing cell has to be found before its cached
                                                                // children can be dropped.
                                                                clearRowChildrenAround(self);
                                                              }),
                                              method<void()>("markAsViewedAction:",
                                                              [](NSObject &, const NSSuper<void()> &super) {
                                                                super();
                                                                // Only a new read is requested here; the row's
                                                                // cached children are kept, unlike after a widget
                                                                // tap.
                                                                postLayoutChanged();
                                                              })});
}

void EDAssignmentCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDAssignmentCellAccessibility>(QStringLiteral("EDAssignmentCell"), assignmentRowMethods());
}

void EDAssignmentWidgetAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDAssignmentWidgetAccessibility>(QStringLiteral("EDAssignmentWidget"),
                                                              assignmentWidgetMethods());
}

// This row adds no label of its own: it refreshes its cached children after a tap and names the
// accessory, while the widget's speech comes from assignmentWidgetMethods.
void EDAssignmentDetailedCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDAssignmentDetailedCellAccessibility>(QStringLiteral("EDAssignmentDetailedCell"),
                                                                    detailedAssignmentRowMethods());
}

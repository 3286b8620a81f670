/*
 * Gives the course library's screens, rows and buttons their spoken labels, hints, traits and
 * element flags by wrapping methods of classes named by string. Each _initializeSafeCategory hands
 * installCategoryOnClassNamed a list of methods; a lambda receives the target and a super that
 * runs the wrapped method, and code that reads refreshed views runs after super. Row labels are
 * joined from the target's subviews and its material at the moment they are asked for. Material
 * rows also keep the download state they last showed, stored on the row itself, to tell a finished
 * download from a repeated fill.
 */
#include "Accessibility/EDCourseLibraryOverlays.h"

#include "Accessibility/EDAccessibilityUtilities.h"
#include "Accessibility/EDOverlaySupport.h"
#include "Accessibility/QVAccessibilityUtilities.h"

#include "Bookshelf/QVLibraryViewController.h"
#include "CoreData/NSEntityDescription.h"
#include "Controllers/Courses/EDRadialProgress.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "Model/EDMaterial.h"
#include "Model/EDMaterialAV.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITextView.h"

using namespace ED::overlay;

namespace {

const QString kIgnoreLabel = QStringLiteral("IgnoreLabel");
// The download state a material row last showed.
const QString kShownDownloadState = QStringLiteral("EDAXShownDownloadState");
// The value of downloadStateValue() that counts as downloaded when a material row decides whether
// to announce.
constexpr NSInteger kDownloaded = 4;

// The signature of a wrapped method that takes no arguments and returns a shared object.
template <typename T> using Getter = std::shared_ptr<T>();

// A getter whose result gets a label from the table.
template <typename T> NSOverlayMethod labelledGetter(const char *selector, const char *key) {
  // The lambda keeps the key as a bare pointer, so callers must pass text that lives as long as
  // the overlay, such as a string literal. The label is set again on every call of the getter,
  // which covers an object that was created anew in between; a null result passes through
  // unchanged.
  return method<Getter<T>>(selector, [key](NSObject &, const NSSuper<Getter<T>> &super) {
    auto result = super();
    if (result) result->setAccessibilityLabel(L(key));
    return result;
  });
}

// An action after which the screen reader reads the screen again.
NSOverlayMethod thenLayoutChanged(const char *selector) {
  // The notification follows super, so the reader meets the screen as the action left it.
  return method<void()>(selector, [](NSObject &, const NSSuper<void()> &super) {
    super();
    postLayoutChanged();
  });
}

// Replaces the target's traits altogether: super is not called, so traits the class would report
// itself are dropped.
NSOverlayMethod traitsExactly(UIAccessibilityTraits traits) {
  return method<UIAccessibilityTraits()>(
      "accessibilityTraits", [traits](NSObject &, const NSSuper<UIAccessibilityTraits()> &) { return traits; });
}
// The answer is fixed when the overlay is installed and the target's own flag is not consulted.
NSOverlayMethod element(bool isElement = true) {
  return method<bool()>("isAccessibilityElement", [isElement](NSObject &, const NSSuper<bool()> &) { return isElement; });
}

// Null when the value under "material" does not hold a managed object or the object is not an
// EDMaterial, so callers check the result before using it.
std::shared_ptr<EDMaterial> materialOf(const NSObject &self) {
  return std::dynamic_pointer_cast<EDMaterial>(
      QV::qvaxValueForKey(self, QStringLiteral("material")).value<NSManagedObjectPtr>());
}

// Names a material by its entity for the log messages; a null material or one without an entity
// gives "(null)".
QString described(const std::shared_ptr<EDMaterial> &material) {
  const auto entity = material ? material->entity() : nullptr;
  return entity ? entity->name() : QStringLiteral("(null)");
}

// The badge text is wrapped in the "new.items" format only when there is one. A badge of "3" gives
// the subtitle followed by that format filled with "3"; an empty badge contributes a null string,
// so no phrase about new items is built around nothing.
QString shelfCellLabel(const NSObject &self) {
  const QString badge = labelOf(self, "_badgeLabel");
  return QVAccessibilityJoinStrings(
      {labelOf(self, "_binderSubtitle"),
       badge.isEmpty() ? QString() : EDAccessibilityLocalizedFormat(QStringLiteral("new.items"), {badge})});
}

QString courseCellLabel(NSObject &self) {
  // The two standard labels are reachable only through UITableViewCell. If the target is not one,
  // their places hold null strings and the category and badge are still read.
  const auto *cell = dynamic_cast<const UITableViewCell *>(&self);
  const auto labelOfView = [](const std::shared_ptr<UILabel> &label) {
    return label ? label->accessibilityLabel() : QString();
  };
  return QVAccessibilityJoinStrings({cell ? labelOfView(cell->textLabel()) : QString(),
                                     cell ? labelOfView(cell->detailTextLabel()) : QString(),
                                     labelOf(self, "_categoryLabel"), labelOf(self, "_badgeLabel")});
}

// The library screen's grid/list switch: a segmented control of two segments.
void labelViewTypeSegments(const UIBarButtonItemPtr &item) {
  const auto control = item ? std::dynamic_pointer_cast<UISegmentedControl>(item->customView()) : nullptr;
  if (!control) return;
  const auto segments = control->segments();
  // The labels are given by position, so a control with any other number of segments is left
  // untouched rather than labelled wrongly.
  if (segments.size() != 2) return;
  segments[0]->setAccessibilityLabel(L("grid.view"));
  segments[1]->setAccessibilityLabel(L("list.view"));
}

// Maps a material's type string to its spoken name. The comparison is exact and case-sensitive,
// and a type outside the list gives a null string.
QString labelForMaterialType(const QString &type) {
  if (type == QLatin1String("book")) return L("content.book");
  if (type == QLatin1String("video")) return L("content.video");
  if (type == QLatin1String("audio")) return L("content.audio");
  if (type == QLatin1String("app")) return L("content.app");
  if (type == QLatin1String("document")) return L("content.document");
  if (type == QLatin1String("link")) return L("content.webpage");
  if (type == QLatin1String("image")) return L("content.image");
  return QString();
}

using IconFactory = UIImagePtr(QString);
NSOverlayMethod labelledIcon(const char *selector) {
  return method<IconFactory>(
      selector,
      [](NSObject &, const NSSuper<IconFactory> &super, QString type) {
        UIImagePtr image = super(type);
        // The label goes on the image itself, so it is set on whatever image super returns for the
        // type. An unlisted type sets a null label, which replaces a label the image had before.
        if (image) image->setAccessibilityLabel(labelForMaterialType(type));
        return image;
      },
      true);
}

// Timed media speak their duration in place of their size.
QString sizeOrDuration(const NSObject &self, const std::shared_ptr<EDMaterial> &material) {
  // The size is the fallback on every path: without a material, for untimed types, for a timed
  // material of an unexpected class, and for a duration of zero or less. A video of 90 seconds
  // speaks its duration, while one whose duration is still 0 speaks the size label.
  const QString size = labelOf(self, "_sizeLabel");
  if (!material) return size;
  const QString type = material->materialType();
  if (type != QLatin1String("audio") && type != QLatin1String("video")) return size;
  const auto av = std::dynamic_pointer_cast<EDMaterialAV>(material);
  // The type string and the object's class are separate facts, so a material that says "audio" or
  // "video" may still fail the cast; that is logged and the row keeps its size.
  if (!av) {
    NSLog(QStringLiteral("Accessibility error: unexpected class type for material %@"), described(material));
    return size;
  }
  return av->duration() > 0 ? QVAccessibilityDurationString(av->duration()) : size;
}

// Puts into words what the unwatched marker shows. No marker, a hidden one or no material gives a
// null string, so a row already seen has no state in its label.
QString materialState(const NSObject &self, const std::shared_ptr<EDMaterial> &material) {
  const auto unwatched = member<UIView>(self, "unwatchedImageView");
  if (!unwatched || unwatched->isHidden() || !material) return QString();
  const QString type = material->materialType();
  if (type == QLatin1String("app")) return L("not.downloaded");
  if (type == QLatin1String("audio") || type == QLatin1String("video"))
    return L(material->viewed() == 1 ? "partially.played" : "not.played");
  if (type == QLatin1String("book")) return L("not.read");
  if (type == QLatin1String("document")) {
    const auto download = member<UIView>(self, "downloadButton");
    // A document's visible download button means the file is still to be fetched. With the button
    // hidden or absent, the marker can only mean that the document has not been opened.
    return L(!download || download->isHidden() ? "not.viewed" : "not.downloaded");
  }
  if (type == QLatin1String("link")) return L("not.visited");
  if (type == QLatin1String("image")) return L("not.viewed");
  return QString();
}

// The order of the list is the order of speech: state first, then subtitle, title, kind of
// material, the explicit mark and last the size or duration. The material is fetched once and
// passed to both helpers, so they judge the same object.
QString materialCellLabel(const NSObject &self) {
  const auto material = materialOf(self);
  const auto explicitIcon = member<UIView>(self, "explicitIconView");
  return QVAccessibilityJoinStrings({materialState(self, material), labelOf(self, "_subtitle"),
                                     labelOf(self, "_title"), labelOf(self, "materialIconView"),
                                     explicitIcon && !explicitIcon->isHidden() ? L("explicit") : QString(),
                                     sizeOrDuration(self, material)});
}

// The platform's cached children of the row go, and the reader reads the row again.
NSOverlayMethod thenClearChildren(const char *selector) {
  return method<void()>(selector, [](NSObject &self, const NSSuper<void()> &super) {
    super();
    // The cached children are dropped after super has changed the row and before the notification,
    // so that the reader, on reading again, does not get elements from the earlier layout. A
    // target that is not an accessibility element skips the clearing but still posts.
    if (UIAccessibility *row = asElement(self)) row->_accessibilityClearChildren();
    postLayoutChanged();
  });
}

// A reused row that now shows its material downloaded says so once.
void setDataAnnouncingDownload(NSObject &self, const NSSuper<void()> &super) {
  // Both values must be taken before super, which may replace the material; afterwards the earlier
  // situation could no longer be told.
  const bool hadMaterial = materialOf(self) != nullptr;
  const NSInteger shown = QV::qvaxStorageValueForKey(self, kShownDownloadState).toLongLong();
  super();
  const auto material = materialOf(self);
  const NSInteger state = material ? material->downloadStateValue() : 0;
  // A change from another state to 4 is announced, for example 2 to 4. A second fill with 4 stays
  // quiet because 4 was stored the first time, and a row that had no material before stays quiet
  // even if its first one is already downloaded.
  if (hadMaterial && shown != kDownloaded && state == kDownloaded) {
    announce(L("download.finished"));
    // The layout change is held back for one second so that reading the screen again does not cut
    // into the announcement just made.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(NSEC_PER_SEC)), dispatch_get_main_queue(),
                   [] { postLayoutChanged(); });
  }
  // Stored on every call, announced or not, since the next call compares against it. A row without
  // a material stores 0.
  QV::qvaxStorageSetRetainedValue(self, QVariant::fromValue(qlonglong(state)), kShownDownloadState);
}

// Collects the row's overlay: its label, activation, the labels of its inner controls, the
// download announcement, and the actions after which its children must be rebuilt.
std::vector<NSOverlayMethod> materialCellMethods() {
  std::vector<NSOverlayMethod> methods{
      method<QString()>("accessibilityLabel",
                        [](NSObject &self, const NSSuper<QString()> &) { return materialCellLabel(self); }),
      method<bool()>("accessibilityActivate",
                     [](NSObject &self, const NSSuper<bool()> &super) {
                       const UIAccessibility *row = asElement(self);
                       // Inside an assignment's detail the row reports the activation as not
                       // handled and its own action does not run; elsewhere the wrapped method
                       // decides.
                       if (row && QV::qvaxAncestorIsKindOf(*row, QStringLiteral("EDAssignmentWidgetDetail")))
                         return false;
                       return super();
                     }),
      method<bool()>("_accessibilitySupportsActivateAction", [](NSObject &, const NSSuper<bool()> &) { return true; }),
      labelledGetter<EDRadialProgress>("progressView", "download.progress"),
      method<Getter<UIButton>>("infoButton",
                               [](NSObject &self, const NSSuper<Getter<UIButton>> &super) {
                                 auto button = super();
                                 if (!button) return button;
                                 // The label names the material through the row's subtitle, so
                                 // that the info buttons of different rows can be told apart by
                                 // ear. It is built on each call of the getter and so follows the
                                 // row's current subtitle.
                                 button->setAccessibilityLabel(EDAccessibilityLocalizedFormat(
                                     QStringLiteral("info.for.button"), {labelOf(self, "_subtitle")}));
                                 QV::qvaxSetIdentification(*button, QStringLiteral("InfoButton"));
                                 return button;
                               }),
      labelledGetter<UIButton>("downloadButton", "download.button"),
      method<void()>("setData:", setDataAnnouncingDownload),
  };
  // These methods change which controls the row shows or what state it is in, so each gets the
  // same treatment after its own work. The selectors are string literals, which outlive the loop.
  for (const char *selector : {"didTapCancelButton:", "downloadConfirmClicked:", "downloadClicked:", "prepareForReuse",
                               "setEditing:animated:", "setWatchedState", "willTransitionToState:", "setPlayState"})
    methods.push_back(thenClearChildren(selector));
  return methods;
}

// Name/value pairs from the last to the first; a duration's value is spoken as a duration.
void speakMetadataDurations(NSObject &self) {
  UIView *view = asView(self);
  if (!view) return;
  const auto subviews = view->subviews();
  // The name labels are compared with the localized word, so this key must give the same text as
  // the one shown in the metadata view.
  const QString duration = NSLocalizedString(QStringLiteral("Duration"));
  // Names sit at n and values at n + 1. Six subviews visit 4, 2 and 0 with values at 5, 3 and 1;
  // with an odd count, index 0 is left out. The index is signed because an empty view starts at -2
  // and must end the loop at once, where an unsigned one would wrap to a huge number.
  for (qsizetype n = qsizetype(subviews.size()) - 2; n >= 0; n -= 2) {
    if (subviews[std::size_t(n)]->accessibilityLabel() != duration) continue;
    const UIViewPtr parent = view->superview();
    // The metadata view holds no material of its own here; it is read from the parent, so the
    // parent's class is checked before the key is asked for.
    if (!parent || !parent->isKindOfClassNamed(QStringLiteral("EDMaterialInfoView"))) {
      NSLog(QStringLiteral("Accessibility error: unexpected class for superview of metadata view: %@"),
            parent ? parent->className() : QStringLiteral("(null)"));
      continue;
    }
    const auto material = materialOf(*parent);
    const auto av = std::dynamic_pointer_cast<EDMaterialAV>(material);
    if (!av) {
      NSLog(QStringLiteral("Accessibility error: unexpected class for material with duration metadata: %@"),
            described(material));
      continue;
    }
    // A duration of zero or less leaves the value label as it was.
    if (av->duration() > 0)
      subviews[std::size_t(n) + 1]->setAccessibilityLabel(QVAccessibilityDurationString(av->duration()));
  }
}

// Splits the header's behaviour by device: on the phone the whole header is one button with a
// joined label, while on the tablet it is no element itself and its cover and title are spoken
// separately.
std::vector<NSOverlayMethod> legacyHeaderMethods() {
  return {
      method<bool()>("isAccessibilityElement", [](NSObject &, const NSSuper<bool()> &) { return QVDeviceIsPhoneIdiom(); }),
      method<QString()>("accessibilityLabel",
                        [](NSObject &self, const NSSuper<QString()> &) {
                          // The third part comes from a different subview depending on the
                          // drilldown flag: "summaryLabel" when it is set, "summaryView"
                          // otherwise.
                          const bool drilldown = QV::qvaxBoolForKey(self, QStringLiteral("isDrilldown"));
                          return QVAccessibilityJoinStrings({labelOf(self, "titleLabel"), labelOf(self, "authorLabel"),
                                                             labelOf(self, drilldown ? "summaryLabel" : "summaryView")});
                        }),
      traitsExactly(UIAccessibilityTraitButton),
      method<QString()>("accessibilityHint",
                        [](NSObject &, const NSSuper<QString()> &) { return L("collection.header.hint"); }),
      // On the tablet the cover speaks the course's title, and the title says it is the course's.
      method<void()>("setCourse:",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       if (QVDeviceIsPhoneIdiom()) return super();
                       const auto image = member<UIAccessibility>(self, "imageView");
                       if (image) image->setIsAccessibilityElement(true);
                       super();
                       // The title is read after super, which receives the new course; read
                       // earlier, it could still carry the previous course's text. Without a title
                       // label neither label is changed.
                       const auto title = member<UILabel>(self, "titleLabel");
                       if (!title) return;
                       if (image) image->setAccessibilityLabel(title->text());
                       title->setAccessibilityLabel(
                           EDAccessibilityLocalizedFormat(QStringLiteral("course.name"), {title->text()}));
                     }),
  };
}

// With isElement false the view is taken out of the reader's reach. With true its flag is left as
// it is, not forced on.
template <typename T> NSOverlayMethod identifiedGetter(const char *selector, const char *identifier, bool isElement) {
  return method<Getter<T>>(selector, [identifier, isElement](NSObject &, const NSSuper<Getter<T>> &super) {
    auto view = super();
    if (!view) return view;
    view->setAccessibilityIdentifier(QString::fromUtf8(identifier));
    // Only the flag is withdrawn; the identifier above is set in both cases, so the view can still
    // be found by it.
    if (!isElement) view->setIsAccessibilityElement(false);
    return view;
  });
}

} // namespace

void EDCourseShelfCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDCourseShelfCellAccessibility>(
      QStringLiteral("EDCourseShelfCell"),
      {method<QString()>("accessibilityLabel",
                         [](NSObject &self, const NSSuper<QString()> &) { return shelfCellLabel(self); })});
}

void EDCourseCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDCourseCellAccessibility>(
      QStringLiteral("EDCourseCell"),
      {method<QString()>("accessibilityLabel",
                         [](NSObject &self, const NSSuper<QString()> &) { return courseCellLabel(self); }),
       method<Getter<UILabel>>("badgeLabel",
                               [](NSObject &, const NSSuper<Getter<UILabel>> &super) {
                                 auto badge = super();
                                 // The badge is tagged on its own while its text is already part
                                 // of the label the whole cell speaks.
                                 if (badge) QV::qvaxSetIdentification(*badge, kIgnoreLabel);
                                 return badge;
                               }),
       method<UIAccessibilityTraits()>("accessibilityTraits",
                                       [](NSObject &self, const NSSuper<UIAccessibilityTraits()> &super) {
                                         const UIAccessibilityTraits traits = super();
                                         // The selected trait follows "isMultiSelected" in both
                                         // directions: it is added when the flag is set and
                                         // removed when it is not, even if super reported it. All
                                         // other traits pass through.
                                         return QV::qvaxBoolForKey(self, QStringLiteral("isMultiSelected"))
                                                    ? traits | UIAccessibilityTraitSelected
                                                    : traits & ~UIAccessibilityTraitSelected;
                                       })});
}

void EDLibraryViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDLibraryViewControllerAccessibility>(
      QStringLiteral("EDLibraryViewController"),
      {labelledGetter<UIBarButtonItem>("searchButtonItem", "search.button"),
       labelledGetter<UIBarButtonItem>("notepadBarButtonItem", "post.and.assignments"),
       method<void()>("_updateToolbarItems:", [](NSObject &self, const NSSuper<void()> &super) {
         super();
         // The view type is read after super has updated the toolbar. The label names the view a
         // tap leads to: a type other than 0 offers the grid, while 0, or a target that is not a
         // QVLibraryViewController, offers the list.
         const auto *library = dynamic_cast<const QVLibraryViewController *>(&self);
         if (const auto item = member<UIBarButtonItem>(self, "_viewModeBarButtonItem"))
           item->setAccessibilityLabel(L(library && library->viewType() != 0 ? "toggle.grid.view" : "toggle.list.view"));
       })});
}

void QVLibraryViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<QVLibraryViewControllerAccessibility>(
      QStringLiteral("QVLibraryViewController"),
      {method<Getter<UIBarButtonItem>>("_viewTypeBarButtonItem",
                                       [](NSObject &, const NSSuper<Getter<UIBarButtonItem>> &super) {
                                         auto item = super();
                                         // The segments are labelled each time the item is
                                         // fetched, so a newly built control gets its labels too.
                                         labelViewTypeSegments(item);
                                         return item;
                                       }),
       thenLayoutChanged("toggleViewType:")});
}

void EDEmptyBookshelfButtonAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDEmptyBookshelfButtonAccessibility>(
      QStringLiteral("EDEmptyBookshelfButton"),
      {method<QString()>("accessibilityLabel",
                         [](NSObject &self, const NSSuper<QString()> &) {
                           UIView *view = asView(self);
                           if (!view) return QString();
                           const auto &subviews = view->subviews();
                           // The search runs from the last subview to the first, so the label
                           // added last is the one spoken. Line breaks in it become spaces, which
                           // lets the text be read as one sentence; a button without a label gives
                           // a null string.
                           for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
                             if (std::dynamic_pointer_cast<UILabel>(*it))
                               return (*it)->accessibilityLabel().replace(QLatin1Char('\n'), QLatin1Char(' '));
                           return QString();
                         }),
       method<void()>("animationDidStop:finished:", [](NSObject &, const NSSuper<void()> &super) {
         super();
         // Posted once the animation has ended, when the views have reached their final places.
         UIAccessibilityPostNotification(UIAccessibilityLayoutChangedNotification, "AXForceUpdateChange");
       })});
}

void EDMaterialAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDMaterialAccessibility>(
      QStringLiteral("EDMaterial"),
      {labelledIcon("iconForMaterialType:"), labelledIcon("mediumIconForMaterialType:")});
}

void EDMaterialCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDMaterialCellAccessibility>(QStringLiteral("EDMaterialCell"), materialCellMethods());
}

void EDMaterialInfoViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDMaterialInfoViewAccessibility>(
      QStringLiteral("EDMaterialInfoView"),
      {labelledGetter<UIButton>("trashButton", "delete"), labelledGetter<UIButton>("downloadButton", "download.button"),
       thenLayoutChanged("markAllHit:"), thenLayoutChanged("downloadConfirmClicked:"),
       thenLayoutChanged("trashButtonHit:"),
       method<void()>("setMaterial:", [](NSObject &self, const NSSuper<void()> &super) {
         super();
         // An empty description would be a stop with nothing to read. The flag is worked out for
         // each material, so a later one with text makes the view reachable again.
         if (const auto text = member<UITextView>(self, "descriptionTextView"))
           text->setIsAccessibilityElement(!text->text().isEmpty());
       })});
}

void EDMetadataViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDMetadataViewAccessibility>(
      QStringLiteral("EDMetadataView"), {method<void()>("layoutSubviews", [](NSObject &self, const NSSuper<void()> &super) {
        super();
        // Layout runs first, so the name and value labels exist by the time they are searched.
        // Each further layout pass sets the spoken durations again.
        speakMetadataDurations(self);
      })});
}

void EDMaterialTableFooterAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDMaterialTableFooterAccessibility>(
      QStringLiteral("EDMaterialTableFooter"),
      {method<void()>("initWithFrame:",
                      [](NSObject &self, const NSSuper<void()> &super) {
                        super();
                        // The footer speaks as one button, so its inner button and label are
                        // withdrawn. This has to follow super, since the initializer is what
                        // creates them.
                        for (const char *key : {"_backingButton", "_filterLabel"})
                          if (const auto part = member<UIAccessibility>(self, key)) part->setIsAccessibilityElement(false);
                      }),
       element(),
       method<QString()>("accessibilityLabel",
                         [](NSObject &self, const NSSuper<QString()> &) {
                           // The title is chosen when the reader asks, so it follows the footer's
                           // selection without being stored.
                           const bool selected = QV::qvaxBoolForKey(self, QStringLiteral("selected"));
                           return QV::qvaxValueForKey(self, QString::fromLatin1(selected ? "selectedTitle" : "title"))
                               .toString();
                         }),
       traitsExactly(UIAccessibilityTraitButton), thenLayoutChanged("tapped:")});
}

void EDMaterialsSettingsViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDMaterialsSettingsViewAccessibility>(
      QStringLiteral("EDMaterialsSettingsView"),
      {identifiedGetter<UILabel>("subscriptionLabel", "SubscriptionLabel", true),
       identifiedGetter<UILabel>("autoDownloadLabel", "AutoDownloadLabel", true),
       identifiedGetter<UISwitch>("subscriptionSwitch", "SubscriptionSwitch", false),
       identifiedGetter<UISwitch>("autoDownloadSwitch", "AutoDownloadSwitch", false), thenLayoutChanged("setSubscribed:")});
}

void EDLegacyMaterialTableHeaderViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDLegacyMaterialTableHeaderViewAccessibility>(
      QStringLiteral("EDLegacyMaterialTableHeaderView"), legacyHeaderMethods());
}

void EDRadialProgressAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDRadialProgressAccessibility>(
      QStringLiteral("EDRadialProgress"),
      {element(),
       method<QString()>("accessibilityHint",
                         [](NSObject &, const NSSuper<QString()> &) { return L("progress.stop.hint"); }),
       method<QString()>("accessibilityValue",
                         [](NSObject &self, const NSSuper<QString()> &) {
                           // The progress is spoken as a percentage without decimals. The name
                           // "download.progress" is not set here but by the material row's
                           // progressView getter.
                           return EDAccessibilityStringFromNumber(QV::qvaxValueForKey(self, QStringLiteral("progress")),
                                                                  0, true);
                         }),
       traitsExactly(UIAccessibilityTraitUpdatesFrequently | UIAccessibilityTraitButton)});
}

void EDMarkAsViewedButtonAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDMarkAsViewedButtonAccessibility>(
      QStringLiteral("EDMarkAsViewedButton"),
      {method<CGRect()>("accessibilityFrame",
                        [](NSObject &self, const NSSuper<CGRect()> &) {
                          const auto title = member<UIAccessibility>(self, "titleLabel");
                          // The reader's outline follows the title rather than the whole button;
                          // without a title label the frame is empty.
                          return title ? title->accessibilityFrame() : CGRectZero;
                        }),
       method<UIAccessibilityTraits()>("accessibilityTraits",
                                       [](NSObject &, const NSSuper<UIAccessibilityTraits()> &super) {
                                         // The selected state is kept out of the spoken traits,
                                         // and the rest of what super reports is kept.
                                         return super() & ~UIAccessibilityTraitSelected;
                                       })});
}

/*
 * Changes how the teacher screens' views are read aloud by wrapping methods of classes that are
 * looked up by name. Each _initializeSafeCategory hands installCategoryOnClassNamed a list of
 * overrides, and an override gets the object and a super that runs the wrapped method. Some
 * overrides let super build the subviews and then label them; others answer a label, value or
 * trait directly. Two pieces of work are split between classes through associated objects: a
 * dashboard cell leaves a format on its count buttons, and an outline row leaves itself on its
 * grip for the image view overlay. The result of loading the photos framework is kept for the
 * whole process.
 */
#include "Accessibility/EDTeacherOverlays.h"

#include "Accessibility/EDAccessibilityUtilities.h"
#include "Accessibility/EDOverlaySupport.h"
#include "Accessibility/NSObject+QVAccessibilitySafeCategory.h"
#include "Accessibility/QVAccessibilityUtilities.h"

#include "AssetsLibrary/ALAsset.h"
#include "Controllers/Teacher/Info/EDInfoOutlineEditorCell.h"
#include "Controllers/Teacher/Info/EDTeacherInfoPageViewController.h"
#include "Foundation/NSError.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSObjCRuntime.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Photos/PHAsset.h"
#include "Services/FrameworkBundles.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewCell.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

#include <optional>

using namespace ED::overlay;

namespace {

using namespace QV;

// Unnamed subviews are named right after the method that makes them and again whenever the screen
// reader loads their owner, so that owners made before the overlays were installed are named too.
std::vector<NSOverlayMethod> teacherAfterInitAndLoad(const char *initializer, void (*annotate)(NSObject &)) {
  // In both overrides super runs first, because annotate looks up members that exist only once the
  // wrapped method has made them. Annotating sets fixed values, so running it twice on one object
  // changes nothing. The method passed as initializer need not be one: loadView and
  // updateMaterialCount are used too, as long as the override has no need of arguments or a
  // result.
  return {
      method<void()>(initializer,
                     [annotate](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       annotate(self);
                     }),
      method<void()>("_accessibilityLoadAccessibilityInformation",
                     [annotate](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       annotate(self);
                     }),
  };
}

// A count button speaks its count inside this format ("Students: %@"); a null format leaves the
// count alone.
void annotateDashboardCountButton(const NSObject &cell, const char *key, const QString &format) {
  // A null format is stored as an empty variant, which dashboardCountLabel reads back as an empty
  // string. A cell without the named button is skipped.
  if (const auto button = member<NSObject>(cell, key))
    button->setAssociatedObject(&EDAXAssociatedTitleFormatKey, format.isNull() ? QVariant() : QVariant(format),
                                NSAssociationPolicy::Retained);
}

// The localized formats are put on the buttons here and not looked up when the label is spoken.
// They don't depend on the course shown, so a reused cell needs no new annotation.
void annotateDashboardCellButtons(NSObject &self) {
  annotateDashboardCountButton(self, "_studentCountButton", L("dashboard.students"));
  annotateDashboardCountButton(self, "_postCountButton", L("dashboard.posts"));
  annotateDashboardCountButton(self, "_materialCountButton", L("dashboard.materials"));
  annotateDashboardCountButton(self, "_discussionsCountButton", L("dashboard.discussions"));
}

// With a count of "12" and the format "Students: %@" the button speaks "Students: 12", joined with
// the label of its notificationLabel. A button that no cell has annotated yields an empty format
// and speaks the bare count. The text is put together on each query, so a changed count is spoken
// without annotating again.
QString dashboardCountLabel(NSObject &self, const NSSuper<QString()> &super) {
  QString count = super();
  const QString format = self.associatedObject(&EDAXAssociatedTitleFormatKey).toString();
  if (!format.isEmpty()) count = QVAccessibilityStringWithFormat(format, {count});
  return QVAccessibilityJoinStrings({count, labelOf(self, "notificationLabel")});
}

void annotateTeacherSearchButton(NSObject &self) { setLabel(self, "_searchButton", L("search.button")); }

// The text itself, as the rows have always spoken it.
void annotateTeacherDeleteButton(NSObject &self) { setLabel(self, "_deleteButton", QStringLiteral("delete")); }

// The identifier ties this button to the UIButton overlay, which keeps a button called
// "FilterButton" from being an element while its label is empty. The two strings must stay the
// same.
void annotateTeacherFilterButton(NSObject &self) {
  if (const auto item = member<UIAccessibility>(self, "_filterButton"))
    item->setAccessibilityIdentifier(QStringLiteral("FilterButton"));
}

// The add row speaks its title as one element.
void nameTeacherPageByFirstLabel(const UIViewPtr &view) {
  // Only direct subviews are searched, and the first UILabel wins. Without one the view is left as
  // it was.
  if (!view) return;
  for (const UIViewPtr &subview : view->subviews())
    if (const auto label = std::dynamic_pointer_cast<UILabel>(subview)) {
      // Once the view is an element itself, the screen reader stops at it and no longer visits its
      // subviews, so it has to carry the label's text. The text is copied here and does not follow
      // later changes to the label.
      view->setIsAccessibilityElement(true);
      view->setAccessibilityLabel(label->accessibilityLabel());
      return;
    }
}

// teacherAfterInitAndLoad doesn't fit here because addPageView returns the view that has to be
// named, and the override must pass that view on to the caller.
std::vector<NSOverlayMethod> teacherInfoPageMethods() {
  return {
      method<UIViewPtr()>("addPageView",
                          [](NSObject &, const NSSuper<UIViewPtr()> &super) {
                            UIViewPtr view = super();
                            nameTeacherPageByFirstLabel(view);
                            return view;
                          }),
      method<void()>("_accessibilityLoadAccessibilityInformation",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       // The returned view is dropped: the naming is done in the addPageView
                       // override above, so this path depends on the call going through it.
                       if (auto *page = dynamic_cast<EDTeacherInfoPageViewController *>(&self)) page->addPageView();
                     }),
  };
}

// The grip is a button that speaks "Reorder" with its row (the image view overlay reads the row).
void annotateOutlineGrabber(NSObject &self) {
  // This runs both after the initializer and on the reader's load. weak_from_this gives nothing
  // until a shared pointer owns the row, which can still be the case while the row is being
  // initialized.
  const auto grabber = member<UIAccessibility>(self, "_grabberImageView");
  auto *responder = dynamic_cast<UIResponder *>(&self);
  // A row not yet shared has nothing to hand on; the reader's load names it later.
  const auto row = responder ? responder->weak_from_this().lock() : nullptr;
  // Both are checked before anything is set, so a grip never becomes a button without the row that
  // its label is built from.
  if (!grabber || !row) return;
  grabber->setIsAccessibilityElement(true);
  grabber->setAccessibilityTraits(UIAccessibilityTraitButton);
  // The reference is unretained because the row already reaches the grip through its own member,
  // and a strong reference back could keep both alive. The row is stored as an NSObject pointer,
  // the type that the image view overlay asks for when it reads the key.
  grabber->setAssociatedObject(
      &EDAXAssociatedOutlineEditorCellKey,
      NSObjectVariant(std::static_pointer_cast<NSObject>(std::static_pointer_cast<UIActionTarget>(row))),
      NSAssociationPolicy::Unretained);
}

// This runs after loadView has returned, when the toolbar buttons can be found under their keys. A
// missing button is skipped by setLabel.
void annotateToolbarButtons(NSObject &self) {
  setLabel(self, "outdentButton", L("outline.decrease.indent"));
  setLabel(self, "indentButton", L("outline.increase.indent"));
  setLabel(self, "formatButton", L("outline.format"));
}

// Gives -1 when there is no value, since 0 is a real row. A value that is present but can't be
// read as a number becomes 0.
int offset(const NSObject &self, const char *key) {
  const QVariant value = qvaxValueForKey(self, QString::fromUtf8(key));
  return value.isValid() ? value.toInt() : -1;
}

// Where the dragged row would land, said against the row it goes above or below.
void speakDropTarget(const NSObject &self, int before) {
  // The caller read before ahead of the move; now is the offset after it. An unchanged target
  // stays silent, so a drag within the same gap doesn't repeat itself. An offset of -1 means that
  // there is no drop target, which is spoken as the original position.
  const int now = offset(self, "dropOffsetId");
  if (now == before) return;
  if (now == -1) {
    announce(L("outline.reorder.move.original"));
    return;
  }
  // Without an earlier target the move is measured from the dragged row's own place. If row 3 is
  // dragged and the first target is 5, before becomes 3, the move goes down and row 4 is named
  // with "below". Going back from 5 to 4 names row 4 with "above".
  if (before == -1) before = offset(self, "draggedCellOffsetId");
  // If the dragged row's offset is missing too, "above" is chosen. Below is therefore used only
  // when now is greater than a known before, which keeps now - 1 from falling under 0 when a row
  // is looked up.
  const bool above = now <= before || before == -1;
  // Offsets are used as row numbers of section 0.
  const auto table = qvaxObjectForKey<UITableView>(self, QStringLiteral("tableView"));
  const auto cell =
      table ? table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(above ? now : now - 1, 0)) : nullptr;
  // A row out of sight has nothing to be named by.
  if (!cell) return;
  announce(EDAccessibilityLocalizedFormat(
      QString::fromUtf8(above ? "outline.reorder.move.above.format" : "outline.reorder.move.below.format"),
      {ED::_axOutlineEditorCellDescription(*cell)}));
}

std::vector<NSOverlayMethod> outlineEditorMethods() {
  using Cell = EDInfoOutlineEditorCellPtr;
  // loadView takes the initializer's place because the buttons to be labelled belong to the
  // controller's view.
  std::vector<NSOverlayMethod> methods = teacherAfterInitAndLoad("loadView", annotateToolbarButtons);
  methods.insert(
      methods.end(),
      {
          method<void(Cell)>("startDragWithCell:",
                             [](NSObject &, const NSSuper<void(Cell)> &super, Cell cell) {
                               // The drag is started before it is announced. A null cell still
                               // reaches super but is not spoken.
                               super(cell);
                               if (cell)
                                 announce(EDAccessibilityLocalizedFormat(QStringLiteral("outline.reorder.begin.format"),
                                                                         {ED::_axOutlineEditorCellDescription(*cell)}));
                             }),
          method<void(CGPoint)>("updateDropTargetWithTranslation:",
                                [](NSObject &self, const NSSuper<void(CGPoint)> &super, CGPoint translation) {
                                  // The old offset must be read before super, which may replace
                                  // it; afterwards there would be nothing to compare with.
                                  const int before = offset(self, "dropOffsetId");
                                  super(translation);
                                  speakDropTarget(self, before);
                                }),
      });
  return methods;
}

// Whether the photos framework loaded: once per process, on the first picker cell.
std::optional<bool> &photosFrameworkLoaded() {
  // The optional has three states: empty means not tried yet, false means tried and failed, true
  // means loaded. A reference is returned so that the loader can fill it and the test hook can
  // empty it.
  static std::optional<bool> loaded;
  return loaded;
}

bool loadPhotosFrameworkIfNeeded() {
  auto &loaded = photosFrameworkLoaded();
  // This asks whether a load was tried, not whether it worked. A failure is remembered as well, so
  // it is logged once and not tried again for later cells.
  if (!loaded) {
    NSErrorPtr error;
    loaded = platform::loadFrameworkBundle(QStringLiteral("/System/Library/Frameworks/Photos.framework/"), &error);
    if (!*loaded)
      NSLog(QStringLiteral("Error loading Photos framework for accessibility: %@"),
            error ? error->description() : QString());
  }
  return *loaded;
}

// The library asset shown in the cell: its row of the grid's data source, when the row lies in
// the list and the entry is an asset.
ALAssetPtr pickerCellAsset(NSObject &self) {
  // Goes from the cell to its grid, from there to its index path and to the data source's "assets"
  // list. Any missing step gives null, which leaves the cell without a label.
  const UIAccessibility *element = asElement(self);
  auto *responder = dynamic_cast<UIResponder *>(&self);
  if (!element || !responder) return nullptr;
  const auto grid = std::dynamic_pointer_cast<UICollectionView>(
      ED::_accessibilityAncestorIsKindOf(*element, QStringLiteral("UICollectionView")));
  const auto cell = std::dynamic_pointer_cast<UICollectionViewCell>(responder->weak_from_this().lock());
  if (!grid || !cell) return nullptr;
  // A collection view gives no path for a cell that it isn't showing.
  const auto path = grid->indexPathForCell(cell);
  const auto source = std::dynamic_pointer_cast<NSObject>(grid->dataSource());
  if (!path || !source) return nullptr;
  // A value that isn't a list turns into an empty one, and the range check below then rejects
  // every row.
  const QVariantList assets = qvaxValueForKey(*source, QStringLiteral("assets")).toList();
  const NSInteger row = path->row();
  // Only the row is used, not the section, so the list is read as one flat section. With 10 assets
  // row 9 is the last one accepted; at() must not be called with 10.
  if (row < 0 || row >= assets.size()) return nullptr;
  const QVariant &entry = assets.at(qsizetype(row));
  // The type must match exactly, so an entry of another kind gives null and is not converted.
  return entry.metaType() == QMetaType::fromType<ALAssetPtr>() ? entry.value<ALAssetPtr>() : nullptr;
}

// The framework has to be loaded before the class is looked up by name, and the class must exist
// before it is used. The search is done anew for each label and each value, so a reused cell
// speaks the asset that it shows now.
PHAssetPtr pickerCellPhotosAsset(NSObject &self) {
  if (!loadPhotosFrameworkIfNeeded() || !NSClassFromString(QStringLiteral("PHAsset"))) return nullptr;
  const ALAssetPtr asset = pickerCellAsset(self);
  // Without an asset the variant stays empty, fails the conversion test below and ends the search.
  const QVariant url = asset ? asset->valueForProperty(ALAssetPropertyAssetURL) : QVariant();
  if (!url.canConvert<NSURL>()) return nullptr;
  // Only one URL is asked for, so the first result is the wanted one. The result is empty when the
  // library has no match.
  const auto found = PHAsset::fetchAssetsWithALAssetURLs({url.value<NSURL>()});
  return found.empty() ? nullptr : found.front();
}

std::vector<NSOverlayMethod> pickerCellMethods() {
  // The first cell made triggers the load; later calls, those from the label and value included,
  // get the remembered result.
  const auto loadAfter = [](NSObject &, const NSSuper<void()> &super) {
    super();
    loadPhotosFrameworkIfNeeded();
  };
  return {
      method<void()>("initWithFrame:", loadAfter),
      method<void()>("_accessibilityLoadAccessibilityInformation", loadAfter),
      method<bool()>("isAccessibilityElement", [](NSObject &, const NSSuper<bool()> &) { return true; }),
      method<UIAccessibilityTraits()>(
          "accessibilityTraits",
          [](NSObject &, const NSSuper<UIAccessibilityTraits()> &) { return UIAccessibilityTraitImage; }),
      method<QString()>("accessibilityLabel",
                        [](NSObject &self, const NSSuper<QString()> &) {
                          // Without a photo asset the label is empty, and super's own label is not
                          // used instead. The cell stays an element all the same.
                          const auto asset = pickerCellPhotosAsset(self);
                          return asset ? asset->accessibilityLabel() : QString();
                        }),
      method<QString()>("accessibilityValue",
                        [](NSObject &self, const NSSuper<QString()> &) {
                          const auto asset = pickerCellPhotosAsset(self);
                          return asset ? asset->accessibilityValue() : QString();
                        }),
  };
}

} // namespace

// Forgets only the remembered result and does not unload the framework. The next picker cell tries
// the load again.
void ED::testing::resetPhotosFrameworkLoad() { photosFrameworkLoaded().reset(); }

// The initializer is declared as void() although its selector takes arguments: the override
// neither reads nor changes them.
void EDDashboardCourseCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDDashboardCourseCellAccessibility>(
      QStringLiteral("EDDashboardCourseCell"),
      teacherAfterInitAndLoad("initWithStyle:reuseIdentifier:", annotateDashboardCellButtons));
}

// This overlay only reads the format that the course cell's overlay stores, so both must be
// installed for the spoken text to be complete.
void EDDashboardCellButtonAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDDashboardCellButtonAccessibility>(
      QStringLiteral("EDDashboardCellButton"), {method<QString()>("accessibilityLabel", dashboardCountLabel)});
}

void EDTeacherAvatarButtonAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDTeacherAvatarButtonAccessibility>(
      QStringLiteral("EDTeacherAvatarButton"),
      {method<QString()>("accessibilityLabel",
                         [](NSObject &, const NSSuper<QString()> &) { return L("teacher.avatar.button"); })});
}

void EDCoursesSearchTableViewCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDCoursesSearchTableViewCellAccessibility>(
      QStringLiteral("EDCoursesSearchTableViewCell"),
      teacherAfterInitAndLoad("initWithStyle:reuseIdentifier:", annotateTeacherSearchButton));
}

// The wrapped method here is no initializer, so the identifier is set again each time the material
// count is updated.
void EDTeacherMaterialsListViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDTeacherMaterialsListViewControllerAccessibility>(
      QStringLiteral("EDTeacherMaterialsListViewController"),
      teacherAfterInitAndLoad("updateMaterialCount", annotateTeacherFilterButton));
}

void EDPostReorderCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDPostReorderCellAccessibility>(
      QStringLiteral("EDPostReorderCell"),
      teacherAfterInitAndLoad("initWithStyle:reuseIdentifier:", annotateTeacherDeleteButton));
}

// Shares its annotation with the reorder cell, so both classes must offer their button under the
// key "_deleteButton".
void EDPostEditorAssignmentCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDPostEditorAssignmentCellAccessibility>(
      QStringLiteral("EDPostEditorAssignmentCell"),
      teacherAfterInitAndLoad("initWithStyle:reuseIdentifier:", annotateTeacherDeleteButton));
}

void EDTeacherInfoPageViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDTeacherInfoPageViewControllerAccessibility>(
      QStringLiteral("EDTeacherInfoPageViewController"), teacherInfoPageMethods());
}

// The reader's load matters most here: it names the grip of a row that nothing owned yet when its
// initializer ran.
void EDInfoOutlineEditorCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDInfoOutlineEditorCellAccessibility>(
      QStringLiteral("EDInfoOutlineEditorCell"),
      teacherAfterInitAndLoad("initWithStyle:reuseIdentifier:", annotateOutlineGrabber));
}

void EDMediaAssetPickerCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDMediaAssetPickerCellAccessibility>(QStringLiteral("EDMediaAssetPickerCell"),
                                                                   pickerCellMethods());
}

void EDInfoOutlineEditorViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDInfoOutlineEditorViewControllerAccessibility>(
      QStringLiteral("EDInfoOutlineEditorViewController"), outlineEditorMethods());
}

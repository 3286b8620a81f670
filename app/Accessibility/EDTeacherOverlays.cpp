#include "Accessibility/EDTeacherOverlays.h"

#include "Accessibility/EDOverlaySupport.h"
#include "Accessibility/EDAccessibilityUtilities.h"
#include "Accessibility/NSObject+QVAccessibilitySafeCategory.h"

#include "Controllers/Teacher/Info/EDInfoOutlineEditorCell.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

using namespace ED::overlay;

namespace {

using namespace QV;

void annotateToolbarButtons(const NSObject &self) {
  setLabel(self, "outdentButton", L("outline.decrease.indent"));
  setLabel(self, "indentButton", L("outline.increase.indent"));
  setLabel(self, "formatButton", L("outline.format"));
}

int offset(const NSObject &self, const char *key) {
  const QVariant value = qvaxValueForKey(self, QString::fromUtf8(key));
  return value.isValid() ? value.toInt() : -1;
}

// Where the dragged row would land, said against the row it goes above or below.
void speakDropTarget(const NSObject &self, int before) {
  const int now = offset(self, "dropOffsetId");
  if (now == before) return;
  if (now == -1) {
    announce(L("outline.reorder.move.original"));
    return;
  }
  if (before == -1) before = offset(self, "draggedCellOffsetId");
  const bool above = now <= before || before == -1;
  const auto table = qvaxObjectForKey<UITableView>(self, QStringLiteral("tableView"));
  const auto cell =
      table ? table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(above ? now : now - 1, 0)) : nullptr;
  // A row out of sight has nothing to be named by.
  if (!cell) return;
  announce(EDAccessibilityLocalizedFormat(QString::fromUtf8(above ? "outline.reorder.move.above.format"
                                                                  : "outline.reorder.move.below.format"),
                                          {ED::_axOutlineEditorCellDescription(*cell)}));
}

std::vector<NSOverlayMethod> outlineEditorMethods() {
  using Cell = EDInfoOutlineEditorCellPtr;
  return {
      method<void()>("loadView",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       annotateToolbarButtons(self);
                     }),
      method<void()>("_accessibilityLoadAccessibilityInformation",
                     [](NSObject &self, const NSSuper<void()> &super) {
                       super();
                       annotateToolbarButtons(self);
                     }),
      method<void(Cell)>("startDragWithCell:",
                         [](NSObject &, const NSSuper<void(Cell)> &super, Cell cell) {
                           super(cell);
                           if (cell)
                             announce(EDAccessibilityLocalizedFormat(QStringLiteral("outline.reorder.begin.format"),
                                                                     {ED::_axOutlineEditorCellDescription(*cell)}));
                         }),
      method<void(CGPoint)>("updateDropTargetWithTranslation:",
                            [](NSObject &self, const NSSuper<void(CGPoint)> &super, CGPoint translation) {
                              const int before = offset(self, "dropOffsetId");
                              super(translation);
                              speakDropTarget(self, before);
                            }),
  };
}

} // namespace

void EDInfoOutlineEditorViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDInfoOutlineEditorViewControllerAccessibility>(
      QStringLiteral("EDInfoOutlineEditorViewController"), outlineEditorMethods());
}

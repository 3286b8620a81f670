#pragma once
// What the application's overlays share beyond the library's toolkit: formats of the
// application's table, numbers for speech, the association keys they keep on their targets and
// searches up the view tree. Main thread.

#include "UIKit/UIAccessibility.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class UIView;

// Association keys (their addresses) of the application's overlays.
// On the player's scrubber thumb slider: the owning EDAVViewController, not retained.
inline const char EDAXAssociatedPlayerControllerKey = 0;
// On an outline row's grabber image view: the owning EDInfoOutlineEditorCell, not retained.
inline const char EDAXAssociatedOutlineEditorCellKey = 0;
// On a dashboard count button: a format string, retained.
inline const char EDAXAssociatedTitleFormatKey = 0;

// The application table's format for the key filled with the values in order; null when the
// table has no entry.
QString EDAccessibilityLocalizedFormat(const QString &key, const QStringList &values);

// A number for speech, with at most `maximumFractionDigits`: as a percentage when `asPercent`,
// else with the locale's decimals for values strictly between -1 and 1 and as a plain number
// otherwise.
QString EDAccessibilityStringFromNumber(const QVariant &number, unsigned maximumFractionDigits, bool asPercent);

namespace ED {
// Whether `container` is the platform's wrapper of a table row ("UITableViewCellAccessibilityElement"),
// which the application's elements never take as container: they keep their own view.
bool isTableCellAccessibilityWrapper(const UIAccessibilityPtr &container);
// From the object's superview upward: the first view of the named class or a subclass.
std::shared_ptr<UIView> _axFindSuperviewOfClass(const UIView &view, const QString &className);
// The first accessibility container above the object of the named class or a subclass.
UIAccessibilityPtr _accessibilityAncestorIsKindOf(const UIAccessibility &object, const QString &className);
// An outline row of the teacher's info editor: "outline.item.format" with its number label's
// accessibility label and its name (both read by key: "outlineNumberLabel", "name").
QString _axOutlineEditorCellDescription(const NSObject &cell);
} // namespace ED

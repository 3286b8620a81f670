/*
 * Builds the spoken strings and runs the container searches that the overlays share. Formats are
 * looked up through EDAccessibilityLocalizedString, so a replaced lookup changes them too. Plain
 * numbers go through one formatter whose style and digits carry over between calls, which is why
 * both are set each time.
 */
#include "Accessibility/EDAccessibilityUtilities.h"

#include "Accessibility/EDAccessibilityLocalizedString.h"
#include "Accessibility/NSObject+QVAccessibilitySafeCategory.h"
#include "Accessibility/QVAccessibilityUtilities.h"
#include "Foundation/NSNumberFormatter.h"
#include "Foundation/NSPercentFormatting.h"
#include "UIKit/UIView.h"

QString EDAccessibilityLocalizedFormat(const QString &key, const QStringList &values) {
  return QVAccessibilityStringWithFormat(EDAccessibilityLocalizedString(key), values);
}

QString EDAccessibilityStringFromNumber(const QVariant &number, unsigned maximumFractionDigits, bool asPercent) {
  if (asPercent) return NSLocalizedPercentString(number.toDouble(), maximumFractionDigits);
  // One formatter for the process, its style and digits set on every call.
  static NSNumberFormatter *formatter = new NSNumberFormatter;
  const double value = number.toDouble();
  // Both bounds are excluded: 0.5 and 0 take the decimal style, while 1, -1 and 12 take the plain
  // one.
  if (value > -1 && value < 1)
    formatter->setNumberStyle(NSNumberFormatterDecimalStyle);
  else
    formatter->setNumberStyle(NSNumberFormatterNoStyle);
  formatter->setMaximumFractionDigits(maximumFractionDigits);
  return formatter->stringFromNumber(number);
}

bool ED::isTableCellAccessibilityWrapper(const UIAccessibilityPtr &container) {
  return container && container->isKindOfClassNamed(QStringLiteral("UITableViewCellAccessibilityElement"));
}

std::shared_ptr<UIView> ED::_axFindSuperviewOfClass(const UIView &view, const QString &className) {
  // The walk starts at the superview, so a view that is itself of the class does not match.
  for (auto superview = view.superview(); superview; superview = superview->superview())
    if (superview->isKindOfClassNamed(className)) return superview;
  return nullptr;
}

UIAccessibilityPtr ED::_accessibilityAncestorIsKindOf(const UIAccessibility &object, const QString &className) {
  return QV::qvaxAncestorIsKindOf(object, className);
}

QString ED::_axOutlineEditorCellDescription(const NSObject &cell) {
  const auto numberLabel = QV::qvaxObjectForKey<UIAccessibility>(cell, QStringLiteral("outlineNumberLabel"));
  // A missing number label still fills the first place with a null string, so the name stays the
  // second value.
  return EDAccessibilityLocalizedFormat(
      QStringLiteral("outline.item.format"),
      {numberLabel ? numberLabel->accessibilityLabel() : QString(), QV::qvaxValueForKey(cell, QStringLiteral("name")).toString()});
}

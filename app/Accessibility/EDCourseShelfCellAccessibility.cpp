/*
 * Replaces the spoken label of EDCourseShelfCell with one joined from the labels of two of its
 * members. Both are read by key whenever the label is asked for and nothing is kept, so the result
 * follows what the members say at that moment.
 */
#include "Accessibility/EDCourseShelfCellAccessibility.h"

#include "Accessibility/EDAccessibilityUtilities.h"
#include "Accessibility/NSObject+QVAccessibilitySafeCategory.h"
#include "Accessibility/QVAccessibilityUtilities.h"

#include "UIKit/UIAccessibility.h"

namespace {
// A missing member gives a null string, so the caller needs no check of its own.
QString labelOfMember(const NSObject &self, const QString &key) {
  const auto member = QV::qvaxObjectForKey<UIAccessibility>(self, key);
  return member ? member->accessibilityLabel() : QString();
}
} // namespace

void EDCourseShelfCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDCourseShelfCellAccessibility>(
      QStringLiteral("EDCourseShelfCell"),
      {NSOverlayMethod::make<QString()>(QStringLiteral("accessibilityLabel"),
                                        [](NSObject &self, const NSSuper<QString()> &) {
                                          // Read once, as the badge both decides whether the
                                          // phrase is spoken and fills it: a badge labelled 3
                                          // passes 3 to new.items, while an empty one adds no
                                          // phrase.
                                          const QString badge = labelOfMember(self, QStringLiteral("_badgeLabel"));
                                          return QVAccessibilityJoinStrings(
                                              {labelOfMember(self, QStringLiteral("_binderSubtitle")),
                                               badge.isEmpty()
                                                   ? QString()
                                                   : EDAccessibilityLocalizedFormat(QStringLiteral("new.items"),
                                                                                    {badge})});
                                        })});
}

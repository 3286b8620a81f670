/*
 * Speaks one day of a mini calendar: the label is joined from the date and three flags whenever it
 * is asked for, and the frame is converted from the container's coordinates to the screen.
 */
#include "Accessibility/EDCalendarMiniDateElement.h"

#include "Accessibility/EDAccessibilityLocalizedString.h"
#include "Accessibility/EDAccessibilityUtilities.h"
#include "Accessibility/QVAccessibilityUtilities.h"
#include "Dates/QVCalendarDates.h"
#include "UIKit/UIView.h"

EDCalendarMiniDateElement::EDCalendarMiniDateElement(const UIAccessibilityPtr &container)
    : UIAccessibilityElement(container) {}

void EDCalendarMiniDateElement::setAccessibilityContainer(const UIAccessibilityPtr &container) {
  // Refusing the wrapper keeps the earlier container, which the frame conversion relies on being a
  // view.
  if (ED::isTableCellAccessibilityWrapper(container)) return;
  UIAccessibilityElement::setAccessibilityContainer(container);
}

QString EDCalendarMiniDateElement::ownAccessibilityLabel() const {
  return QVAccessibilityJoinStrings({
      QVAbbreviatedDateStringForGregorianDate(m_date, false),
      m_isToday ? EDAccessibilityLocalizedString(QStringLiteral("today")) : QString(),
      m_hasAssignment ? EDAccessibilityLocalizedString(QStringLiteral("has.assignment")) : QString(),
      m_hasPost ? EDAccessibilityLocalizedString(QStringLiteral("has.post")) : QString(),
  });
}

CGRect EDCalendarMiniDateElement::ownAccessibilityFrame() const {
  // The cast gives null when the container is not a view.
  return QVAccessibilityConvertRectToScreen(m_rect, std::dynamic_pointer_cast<const UIView>(accessibilityContainer()));
}

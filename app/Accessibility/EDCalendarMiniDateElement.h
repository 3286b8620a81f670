#pragma once
// One day of a mini month calendar as an element: its date, whether it is today and whether it
// has a post or a due assignment. Its rect is in the month view's coordinates.

#include "Dates/QVCalendarUtilities.h"
#include "UIKit/UIAccessibilityElement.h"

class EDCalendarMiniDateElement : public UIAccessibilityElement {
public:
  // initWithAccessibilityContainer: with the month view.
  explicit EDCalendarMiniDateElement(const UIAccessibilityPtr &container);

  bool hasAssignment() const { return m_hasAssignment; }
  void setHasAssignment(bool has) { m_hasAssignment = has; }
  bool isToday() const { return m_isToday; }
  void setIsToday(bool today) { m_isToday = today; }
  bool hasPost() const { return m_hasPost; }
  void setHasPost(bool has) { m_hasPost = has; }
  const CGRect &rect() const { return m_rect; }
  void setRect(const CGRect &rect) { m_rect = rect; }
  const QVGregorianDate &date() const { return m_date; }
  void setDate(const QVGregorianDate &date) { m_date = date; }

  // A table cell's wrapper element is never taken as container: the month view stays.
  void setAccessibilityContainer(const UIAccessibilityPtr &container) override;

protected:
  // The abbreviated date, then "today", "has.assignment" and "has.post" when they hold.
  QString ownAccessibilityLabel() const override;
  CGRect ownAccessibilityFrame() const override;

private:
  bool m_hasAssignment = false;
  bool m_isToday = false;
  bool m_hasPost = false;
  CGRect m_rect = CGRectZero;
  QVGregorianDate m_date;
};

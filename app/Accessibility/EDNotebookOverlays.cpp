/*
 * Grafts spoken behaviour onto the notebook's screens by installing hooks on classes found by
 * name. Most of the code serves the mini month calendar: a month with posts or assignments offers
 * one element per day, and one without leaves its row to speak for it. The day elements are built
 * on demand, kept in the month view's own storage and reused while the dates and marks they came
 * from stay the same. The month view and its row decide by the same content test, so they change
 * roles together. The remaining hooks are small additions around the target's own methods.
 */
#include "Accessibility/EDNotebookOverlays.h"

#include "Accessibility/EDCalendarMiniDateElement.h"
#include "Accessibility/EDOverlaySupport.h"
#include "Accessibility/QVAccessibilityUtilities.h"
#include "Accessibility/QVLibraryOverlays.h"

#include "Dates/QVCalendarDates.h"
#include "Dates/QVCalendarUtilities.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIView.h"
#include "Views/QVCalendarMiniMonthView.h"

using namespace ED::overlay;

namespace {

using DayElements = std::vector<UIAccessibilityPtr>;

// The month view's day elements and what they were built from: a month shown later, or days
// marked otherwise, builds them again (kept ones would speak the old days).
const QString kDayElementsKey = QStringLiteral("EDAXDayElements");
// Stored together with the elements and never alone: a matching source whose elements were missing
// would bring back an empty month.
const QString kDayElementsSourceKey = QStringLiteral("EDAXDayElementsSource");

// A day past the end of its list counts as unmarked, so the lists may be shorter than the month.
// Only the upper end is checked; callers count up from zero.
bool boolAt(const QVariantList &flags, int index) { return index < flags.size() && flags.at(index).toBool(); }

// Builds the text that tells whether kept day elements still fit. After the dates comes one digit
// per day, 1 for a post plus 2 for an assignment: posts true, false, true with assignments false,
// false, true, true give 1032.
QString dayElementsSource(const QVGregorianDate &month, const QVGregorianDate &base, const QVariantList &posts,
                          const QVariantList &assignments) {
  QString source = QStringLiteral("%1-%2 %3-%4-%5 %6:%7:%8 ")
                       .arg(month.year)
                       .arg(month.month)
                       .arg(base.year)
                       .arg(base.month)
                       .arg(base.day)
                       .arg(base.hour)
                       .arg(base.minute)
                       .arg(base.second);
  // Runs to the end of the longer list, so a mark that only one of them reaches still changes the
  // text.
  for (qsizetype i = 0; i < std::max(posts.size(), assignments.size()); ++i)
    source += QChar(u'0' + (boolAt(posts, int(i)) ? 1 : 0) + (boolAt(assignments, int(i)) ? 2 : 0));
  return source;
}

// A value that does not hold a date comes back as a default-constructed one, as QVariant's value()
// does, so there is no failure to handle.
QVGregorianDate gregorianForKey(const NSObject &self, const char *key) {
  return QV::qvaxValueForKey(self, QString::fromUtf8(key)).value<QVGregorianDate>();
}

// Returns the kept elements while their source text is unchanged and builds a new set otherwise.
// Handing back the same objects matters, because indexOfAccessibilityElement: finds an element by
// pointer and would miss one from an earlier set.
DayElements dayElementsOfMonthView(NSObject &self) {
  UIView *view = asView(self);
  if (!view) return {};
  const QVGregorianDate month = gregorianForKey(self, "displayedMonth");
  const QVGregorianDate base = gregorianForKey(self, "displayedDate");
  const QVariantList posts = QV::qvaxValueForKey(self, QStringLiteral("_dayHasAPost")).toList();
  const QVariantList assignments = QV::qvaxValueForKey(self, QStringLiteral("_dayHasAnAssigment")).toList();
  const QString source = dayElementsSource(month, base, posts, assignments);
  if (QV::qvaxStorageValueForKey(self, kDayElementsSourceKey).toString() == source) {
    DayElements kept;
    for (const QVariant &element : QV::qvaxStorageValueForKey(self, kDayElementsKey).toList())
      if (auto day = NSObjectFromVariant<UIAccessibility>(element)) kept.push_back(std::move(day));
    return kept;
  }

  // The day elements take the month view as their container. The view has to be owned by a
  // shared_ptr already, or shared_from_this fails.
  const auto container = std::static_pointer_cast<UIAccessibility>(view->shared_from_this());
  const auto *calendar = dynamic_cast<const QVCalendarMiniMonthView *>(view);
  const QVGregorianDate today = QVTodayGregorianDate();
  const int days = QVDaysInMonthOfGregorianDate(month);
  DayElements elements;
  QVariantList stored;
  // The index counts from zero for the flag lists and rectForDay, while the date's day counts from
  // one: index 0 is day 1.
  for (int i = 0; i < days; ++i) {
    QVGregorianDate date = base;
    date.day = std::int8_t(i + 1);
    auto element = std::make_shared<EDCalendarMiniDateElement>(container);
    element->setDate(date);
    element->setIsToday(QVGregorianDateEqualToDate(today, date));
    element->setHasAssignment(boolAt(assignments, i));
    element->setHasPost(boolAt(posts, i));
    CGRect rect = CGRectZero;
    if (calendar) {
      // Shifts the frame right by a quarter of its width and up by a quarter of its height,
      // keeping its size: 40 by 40 at (80, 120) becomes (90, 110). A view of another class leaves
      // the frame at zero.
      rect = calendar->rectForDay(i);
      rect.origin.x += rect.size.width / 4;
      rect.origin.y -= rect.size.height / 4;
    }
    element->setRect(rect);
    stored.append(NSObjectVariant(element));
    elements.push_back(std::move(element));
  }
  QV::qvaxStorageSetRetainedValue(self, stored, kDayElementsKey);
  QV::qvaxStorageSetRetainedValue(self, source, kDayElementsSourceKey);
  return elements;
}

// Either list is enough: a month with posts and no assignments has content.
bool monthHasContent(const NSObject &self) {
  return !QV::qvaxValueForKey(self, QStringLiteral("_postData")).toList().isEmpty() ||
         !QV::qvaxValueForKey(self, QStringLiteral("_assignments")).toList().isEmpty();
}

// A row without a calendar view counts as empty and so speaks for itself.
bool monthCellHasContent(const NSObject &self) {
  const auto month = member<NSObject>(self, "calendarView");
  return month && monthHasContent(*month);
}

// The count, lookup, index and children hooks make the same test before answering. If one answered
// from the days and another from the target, a reader's indexes would no longer fit the elements.
std::vector<NSOverlayMethod> monthViewMethods() {
  return {
      method<bool()>("_axHasContent", [](NSObject &self, const NSSuper<bool()> &) { return monthHasContent(self); }),
      method<NSInteger()>("accessibilityElementCount",
                          [](NSObject &self, const NSSuper<NSInteger()> &super) {
                            if (!monthHasContent(self)) return super();
                            return NSInteger(dayElementsOfMonthView(self).size());
                          }),
      method<UIAccessibilityPtr(NSInteger)>(
          "accessibilityElementAtIndex:",
          [](NSObject &self, const NSSuper<UIAccessibilityPtr(NSInteger)> &super, NSInteger index) -> UIAccessibilityPtr {
            if (!monthHasContent(self)) return super(index);
            const DayElements days = dayElementsOfMonthView(self);
            // An index outside the month gives null instead of reading past the vector.
            return index >= 0 && index < NSInteger(days.size()) ? days[std::size_t(index)] : nullptr;
          }),
      method<NSInteger(UIAccessibilityPtr)>(
          "indexOfAccessibilityElement:",
          [](NSObject &self, const NSSuper<NSInteger(UIAccessibilityPtr)> &super, UIAccessibilityPtr element) {
            if (!monthHasContent(self)) return super(element);
            const DayElements days = dayElementsOfMonthView(self);
            const auto found = std::find(days.begin(), days.end(), element);
            return found == days.end() ? NSInteger(NSNotFound) : NSInteger(found - days.begin());
          }),
      // Only while there is content, as the counts: the row of an empty month, which speaks its
      // children's labels joined, would read out every day.
      method<DayElements()>("_accessibilityChildren",
                            [](NSObject &self, const NSSuper<DayElements()> &super) {
                              return monthHasContent(self) ? dayElementsOfMonthView(self) : super();
                            }),
  };
}

// A reader does not look inside a view that is an element itself, so the row has to stop being one
// before its days can be reached.
std::vector<NSOverlayMethod> monthCellMethods() {
  return {
      method<bool()>("_axHasContent", [](NSObject &self, const NSSuper<bool()> &) { return monthCellHasContent(self); }),
      // Without posts or assignments the row speaks for the month; otherwise its days do.
      method<bool()>("isAccessibilityElement",
                     [](NSObject &self, const NSSuper<bool()> &) { return !monthCellHasContent(self); }),
      method<QString()>("accessibilityLabel",
                        [](NSObject &self, const NSSuper<QString()> &super) {
                          const QString label = super();
                          if (monthCellHasContent(self)) return label;
                          return QVAccessibilityJoinStrings(
                              {label, NSLocalizedString(QStringLiteral("No_Posts_or_Assignments"))});
                        }),
  };
}

} // namespace

void EDNotebookViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDNotebookViewControllerAccessibility>(
      QStringLiteral("EDNotebookViewController"), {method<void()>("loadView", [](NSObject &, const NSSuper<void()> &super) {
        // The target builds its view first, so the reader is told of the new screen once there is
        // something to read.
        super();
        UIAccessibilityPostNotification(UIAccessibilityScreenChangedNotification);
      })});
}

void EDNotebookPageViewControllerAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDNotebookPageViewControllerAccessibility>(
      QStringLiteral("EDNotebookPageViewController"),
      {method<void()>("viewDidLoad", [](NSObject &self, const NSSuper<void()> &super) {
        // The bar is looked up after the target's own viewDidLoad, so one made there is found.
        super();
        // Read before the pane's own bars (the bar overlay gives it the higher priority).
        if (const auto bar = member<UIAccessibility>(self, "_navigationBar"))
          bar->setAccessibilityIdentifier(QStringLiteral("NavBarAboveNavController"));
      })});
}

void EDNotepadViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDNotepadViewAccessibility>(
      QStringLiteral("EDNotepadView"),
      {method<bool()>("_accessibilityServesAsContainingParentForOrder",
                      [](NSObject &, const NSSuper<bool()> &) { return true; }),
       method<void()>("initWithFrame:", [](NSObject &self, const NSSuper<void()> &super) {
         // The target's initializer runs first, since setLabel names the button only when it
         // already exists.
         super();
         setLabel(self, "_doneButton", L("done.with.assignments"));
       })});
}

void EDIndexCardViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDIndexCardViewAccessibility>(
      QStringLiteral("EDIndexCardView"),
      {method<bool()>("accessibilityViewIsModal", [](NSObject &, const NSSuper<bool()> &) { return true; }),
       method<bool()>("accessibilityPerformEscape", [](NSObject &, const NSSuper<bool()> &) {
         // The popup that shows the card closes on it.
         NSNotificationCenter::defaultCenter()->postNotificationName(QVAXDismissPopupNotification);
         // Reports the escape gesture as handled, so the system does not offer it further up.
         return true;
       })});
}

void EDCalendarMiniMonthViewAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDCalendarMiniMonthViewAccessibility>(QStringLiteral("EDCalendarMiniMonthView"),
                                                                    monthViewMethods());
}

void EDCalendarMiniMonthCellAccessibility::_initializeSafeCategory() {
  installCategoryOnClassNamed<EDCalendarMiniMonthCellAccessibility>(QStringLiteral("EDCalendarMiniMonthCell"),
                                                                    monthCellMethods());
}

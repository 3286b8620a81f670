#pragma once
// What every list of a course does when an assignment row is tapped: the course's expanded
// assignments (in memory, shared by the lists until the application quits) follow the widget,
// and the table animates its row heights; an expanded row with a material shows its pointer at
// once and is scrolled into view, a collapsed one hides it once the animation is over.

#include "Controllers/Posts/EDAssignmentWidget.h"

#include "UIKit/UITableView.h"

#include <QStringList>

#include <functional>

namespace EDAssignmentExpansion {

// Null when the library keeps no session for the course.
QStringList *expandedAssignmentsOfCourse(const QString &courseID);
bool isExpanded(const QString &courseID, const EDAssignmentDataSourcePtr &assignment);
// Flips the widget (when its assignment has an identifier and the course a session) and records it.
void toggle(EDAssignmentWidget *widget, const QString &courseID);
// `reveal` answers the rectangle in the table to scroll into view.
void animateRowHeights(const UITableViewPtr &table, EDAssignmentWidget *widget, const std::function<CGRect()> &reveal);

} // namespace EDAssignmentExpansion

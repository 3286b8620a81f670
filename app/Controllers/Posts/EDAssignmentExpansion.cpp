/*
 * Keeps a course session's list of expanded assignment IDs in step with the widgets and animates
 * the table to the new row heights. toggle() has to run before animateRowHeights(), which reads
 * the widget's flipped state to decide on the pointer and the scrolling.
 */
#include "EDAssignmentExpansion.h"

#include "Library/EDCourseLibrary.h"
#include "Library/EDCourseSessionInfo.h"

#include "QuartzCore/CATransaction.h"

namespace EDAssignmentExpansion {

QStringList *expandedAssignmentsOfCourse(const QString &courseID) {
  const auto library = EDCourseLibrary::sharedInstance();
  if (!library || courseID.isEmpty()) return nullptr;
  const auto info = library->sessionInfoForCourseID(courseID);
  // Points into the session info, so use it at once and do not store it.
  return info ? &info->expandedAssignments() : nullptr;
}

bool isExpanded(const QString &courseID, const EDAssignmentDataSourcePtr &assignment) {
  const QStringList *expanded = expandedAssignmentsOfCourse(courseID);
  return expanded && assignment && !assignment->assignmentID().isEmpty() &&
         expanded->contains(assignment->assignmentID());
}

void toggle(EDAssignmentWidget *widget, const QString &courseID) {
  const auto assignment = widget->assignment();
  QStringList *expanded = expandedAssignmentsOfCourse(courseID);
  if (!assignment || assignment->assignmentID().isEmpty() || !expanded) return;
  widget->setExpanded(!widget->isExpanded());
  expanded->removeAll(assignment->assignmentID());
  // setExpanded() may refuse, so the state is read back from the widget. Removing the ID first
  // keeps it from being listed twice.
  if (widget->isExpanded()) expanded->append(assignment->assignmentID());
}

void animateRowHeights(const UITableViewPtr &table, EDAssignmentWidget *widget, const std::function<CGRect()> &reveal) {
  // Holds the widget until the animation ends, even if its row is reused meanwhile.
  const auto strong = std::static_pointer_cast<EDAssignmentWidget>(widget->shared_from_this());
  CATransaction::begin();
  CATransaction::setCompletionBlock([strong] {
    if (!strong->isExpanded()) strong->setTriangleHidden(true);
  });
  // An empty update block makes the table ask for its row heights again without reloading cells.
  table->beginUpdates();
  table->endUpdates();
  CATransaction::commit();
  const auto assignment = widget->assignment();
  if (widget->isExpanded() && assignment && assignment->hasMaterial()) {
    widget->setTriangleHidden(false);
    table->scrollRectToVisibleAnimated(reveal(), true);
  }
}

} // namespace EDAssignmentExpansion

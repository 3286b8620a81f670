#pragma once
// What the owner of an assignments list hears of changed rows: one batch per change, framed by will-change
// and did-change. Every message is optional.

#include "Foundation/NSIndexPath.h"
#include "Model/EDAssignmentDataSource.h"

class EDAssignmentsTableDataController;

class EDAssignmentsTableDataControllerDelegate {
public:
  virtual ~EDAssignmentsTableDataControllerDelegate() = default;
  virtual void assignmentsDataControllerWillChangeData(EDAssignmentsTableDataController *) {}
  // At its new place.
  virtual void insertedAssignment(EDAssignmentsTableDataController *, const EDAssignmentDataSourcePtr &,
                                  const NSIndexPath &) {}
  // At the place it had before the change.
  virtual void deletedAssignment(EDAssignmentsTableDataController *, const EDAssignmentDataSourcePtr &,
                                 const NSIndexPath &) {}
  // At the place it had before the change.
  virtual void updatedAssignment(EDAssignmentsTableDataController *, const EDAssignmentDataSourcePtr &,
                                 const NSIndexPath &) {}
  virtual void movedAssignment(EDAssignmentsTableDataController *, const EDAssignmentDataSourcePtr &,
                               const NSIndexPath & /*from*/, const NSIndexPath & /*to*/) {}
  virtual void insertedSectionAtIndex(EDAssignmentsTableDataController *, NSUInteger) {}
  virtual void deletedSectionAtIndex(EDAssignmentsTableDataController *, NSUInteger) {}
  virtual void assignmentsDataControllerDidChangeData(EDAssignmentsTableDataController *) {}
};

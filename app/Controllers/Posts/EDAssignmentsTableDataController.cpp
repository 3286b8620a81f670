#include "Controllers/Posts/EDAssignmentsTableDataController.h"

NSUInteger EDAssignmentsTableDataController::numberOfRowsInSection(NSUInteger) const { return 0; }

EDAssignmentDataSourcePtr EDAssignmentsTableDataController::assignmentForIndexPath(const NSIndexPath &) const {
  return nullptr;
}

#include "Controllers/Posts/EDSingleDayTableDataController.h"

EDPostDataSourcePtr EDSingleDayTableDataController::postForRow(NSUInteger) const { return nullptr; }

EDAssignmentDataSourcePtr EDSingleDayTableDataController::assignmentForRow(NSUInteger) const { return nullptr; }

#pragma once
// What the owner of a one-day list hears: updated rows one by one, then one did-change per batch
// of either list, where it reloads. No will-change. Every message is optional.

#include "Model/EDAssignmentDataSource.h"
#include "Model/EDPostDataSource.h"

class EDSingleDayTableDataController;

class EDSingleDayTableDataControllerDelegate {
public:
  virtual ~EDSingleDayTableDataControllerDelegate() = default;
  virtual void updatedPost(EDSingleDayTableDataController *, const EDPostDataSourcePtr &, NSUInteger /*rowIndex*/) {}
  virtual void updatedAssignment(EDSingleDayTableDataController *, const EDAssignmentDataSourcePtr &,
                                 NSUInteger /*rowIndex*/) {}
  virtual void singleDayDataControllerDidChangeData(EDSingleDayTableDataController *) {}
};

#pragma once
// The snapshot of one assignment for its row, its widget or the notepad's compact row: a local
// assignment is kept by object ID and read again from the main context whenever it is needed (a
// background sync may have changed it); a teacher's assignment is kept as the object itself.

#include "Shell/Tables/EDTableCellData.h"

#include "CoreData/NSManagedObjectID.h"
#include "Model/EDAssignmentDataSource.h"
#include "UIKit/UIImage.h"

#include <memory>

class EDAssignment;
class EDAssignmentCellData;
using EDAssignmentCellDataPtr = std::shared_ptr<EDAssignmentCellData>;

class EDAssignmentCellData : public EDTableCellData {
public:
  explicit EDAssignmentCellData(const EDAssignmentDataSourcePtr &assignment);
  static EDAssignmentCellDataPtr cellDataWithAssignment(const EDAssignmentDataSourcePtr &assignment) {
    return std::make_shared<EDAssignmentCellData>(assignment);
  }

  // The local assignment of the ID in the course library's main context; nil when it is gone.
  static std::shared_ptr<EDAssignment> assignmentWithObjectID(const NSManagedObjectIDPtr &objectID);

  bool teacherMode() const { return m_teacherMode; }
  const NSManagedObjectIDPtr &assignmentObjectID() const { return m_assignmentObjectID; }
  const EDAssignmentDataSourcePtr &assignmentDataSource() const { return m_assignmentDataSource; }
  // The assignment as it stands now, of either mode; nil when the local row is gone.
  EDAssignmentDataSourcePtr assignment() const;
  // Nil without a material.
  const UIImagePtr &typeIcon() const { return m_typeIcon; }
  const UIImagePtr &mediumTypeIcon() const { return m_mediumTypeIcon; }

private:
  bool m_teacherMode = false;
  NSManagedObjectIDPtr m_assignmentObjectID;
  EDAssignmentDataSourcePtr m_assignmentDataSource;
  UIImagePtr m_typeIcon;
  UIImagePtr m_mediumTypeIcon;
};

#include "EDAssignmentCellData.h"

#include "Library/EDCourseLibrary.h"
#include "Model/EDAssignment.h"
#include "Model/EDMaterial.h"

#include "CoreData/NSManagedObjectContext.h"

EDAssignmentCellData::EDAssignmentCellData(const EDAssignmentDataSourcePtr &assignment) {
  if (!assignment) return;
  if (const auto local = std::dynamic_pointer_cast<EDAssignment>(assignment)) {
    m_assignmentObjectID = local->objectID();
  } else {
    m_assignmentDataSource = assignment;
    m_teacherMode = true;
  }
  if (assignment->hasMaterial()) {
    m_typeIcon = EDMaterial::iconForMaterialType(assignment->materialType());
    m_mediumTypeIcon = EDMaterial::mediumIconForMaterialType(assignment->materialType());
  }
}

std::shared_ptr<EDAssignment> EDAssignmentCellData::assignmentWithObjectID(const NSManagedObjectIDPtr &objectID) {
  if (!objectID) return nullptr;
  const auto library = EDCourseLibrary::sharedInstance();
  const auto context = library ? library->libraryMoc() : nullptr;
  if (!context) return nullptr;
  NSErrorPtr error;
  return std::dynamic_pointer_cast<EDAssignment>(context->existingObjectWithID(objectID, &error));
}

EDAssignmentDataSourcePtr EDAssignmentCellData::assignment() const {
  if (m_teacherMode) return m_assignmentDataSource;
  return assignmentWithObjectID(m_assignmentObjectID);
}

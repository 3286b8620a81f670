#pragma once
// The teacher's own operations that a wake answer names (on the teacher's server pod); the
// new-course operation comes as "newCourse".

#include "Network/LMRResourceOperation.h"

class LMRWakeOperations;
using LMRWakeOperationsPtr = std::shared_ptr<LMRWakeOperations>;

class LMRWakeOperations : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRWakeOperations)
public:
  // Property name to the JSON member read in its place.
  static QHash<QString, QString> extraPropertyMappings() {
    return {{QStringLiteral("createCourse"), QStringLiteral("newCourse")}};
  }

  LMR_OBJECT_PROPERTY(requiredTerms, RequiredTerms, LMRResourceOperation)
  LMR_OBJECT_PROPERTY(courses, Courses, LMRResourceOperation)
  LMR_OBJECT_PROPERTY(createCourse, CreateCourse, LMRResourceOperation)
  LMR_OBJECT_PROPERTY(scan, Scan, LMRResourceOperation)
  LMR_OBJECT_PROPERTY(teacher, Teacher, LMRResourceOperation)
};

#pragma once
// The body of a roster change: one entry per student whose state changes.

#include "LMRUpdateStudent.h"

class LMRUpdateRoster;
using LMRUpdateRosterPtr = std::shared_ptr<LMRUpdateRoster>;

class LMRUpdateRoster : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRUpdateRoster)
public:
  LMRUpdateRoster() { setChanges(QList<LMRUpdateStudentPtr>()); }
  LMR_LIST_PROPERTY(changes, Changes, LMRUpdateStudent)
};

#pragma once
// One roster change: the student's `zelvarId` and the new enrollment state.

#include "LMRModelObject.h"

class LMRUpdateStudent;
using LMRUpdateStudentPtr = std::shared_ptr<LMRUpdateStudent>;

class LMRUpdateStudent : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRUpdateStudent)
public:
  LMR_TEXT_PROPERTY(id, Id)
  LMR_TEXT_PROPERTY(state, State)
};

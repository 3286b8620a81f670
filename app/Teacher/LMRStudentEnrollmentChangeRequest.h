#pragma once
// One enrollment change for the student DAO.

#include "LMRModelObject.h"

class LMRStudentEnrollmentChangeRequest;
using LMRStudentEnrollmentChangeRequestPtr = std::shared_ptr<LMRStudentEnrollmentChangeRequest>;

class LMRStudentEnrollmentChangeRequest : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRStudentEnrollmentChangeRequest)
public:
  LMR_TEXT_PROPERTY(id, Id)
  LMR_TEXT_PROPERTY(state, State)
};

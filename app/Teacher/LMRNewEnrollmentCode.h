#pragma once
// A new enrollment code and the enrollment link that carries it.

#include "LMRModelObject.h"

class LMRNewEnrollmentCode;
using LMRNewEnrollmentCodePtr = std::shared_ptr<LMRNewEnrollmentCode>;

class LMRNewEnrollmentCode : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRNewEnrollmentCode)
public:
  LMR_TEXT_PROPERTY(enrollmentCode, EnrollmentCode)
  LMR_TEXT_PROPERTY(addToShelfUrl, AddToShelfUrl)
};

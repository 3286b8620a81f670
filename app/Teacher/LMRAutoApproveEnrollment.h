#pragma once
// The body of the auto-approval switch: "automatic" or "manual".

#include "LMRModelObject.h"

class LMRAutoApproveEnrollment;
using LMRAutoApproveEnrollmentPtr = std::shared_ptr<LMRAutoApproveEnrollment>;

class LMRAutoApproveEnrollment : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRAutoApproveEnrollment)
public:
  LMR_TEXT_PROPERTY(enrollmentType, EnrollmentType)
};

#pragma once
// The body of the allow-new-students switch; the answer's integer replaces `value`.

#include "LMRModelObject.h"

class LMRAllowEnrollment;
using LMRAllowEnrollmentPtr = std::shared_ptr<LMRAllowEnrollment>;

class LMRAllowEnrollment : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRAllowEnrollment)
public:
  LMR_NUMBER_PROPERTY(value, Value)
};

#pragma once
// An image upload answer of course creation.

#include "LMRModelObject.h"

class LMRCreateCourseStep6Response;
using LMRCreateCourseStep6ResponsePtr = std::shared_ptr<LMRCreateCourseStep6Response>;

class LMRCreateCourseStep6Response : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRCreateCourseStep6Response)
public:
  LMR_TEXT_PROPERTY(imageRef, ImageRef)
};

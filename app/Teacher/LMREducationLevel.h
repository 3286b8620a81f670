#pragma once
// A small education level record.

#include "LMRModelObject.h"

class LMREducationLevel;
using LMREducationLevelPtr = std::shared_ptr<LMREducationLevel>;

class LMREducationLevel : public LMRModelObject {
  LMR_MODEL_OBJECT(LMREducationLevel)
public:
  LMR_NUMBER_PROPERTY(id, Id)
  LMR_TEXT_PROPERTY(name, Name)
};

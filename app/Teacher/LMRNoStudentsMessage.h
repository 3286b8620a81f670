#pragma once
// A message for an empty roster.

#include "LMRModelObject.h"

class LMRNoStudentsMessage;
using LMRNoStudentsMessagePtr = std::shared_ptr<LMRNoStudentsMessage>;

class LMRNoStudentsMessage : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRNoStudentsMessage)
public:
  LMR_TEXT_PROPERTY(title, Title)
  LMR_TEXT_PROPERTY(body, Body)
};

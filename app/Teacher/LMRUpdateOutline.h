#pragma once
// Body and answer of an outline update: the course's topics in order.

#include "LMRTopic.h"

class LMRUpdateOutline;
using LMRUpdateOutlinePtr = std::shared_ptr<LMRUpdateOutline>;

class LMRUpdateOutline : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRUpdateOutline)
public:
  LMR_LIST_PROPERTY(topics, Topics, LMRTopic)
};

#pragma once
// The body of inviting a contributor: the invited teacher's e-mail address.

#include "LMRModelObject.h"

class LMRUpdateContributor;
using LMRUpdateContributorPtr = std::shared_ptr<LMRUpdateContributor>;

class LMRUpdateContributor : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRUpdateContributor)
public:
  LMR_TEXT_PROPERTY(email, Email)
};

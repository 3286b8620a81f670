#pragma once
// One entry of a post-order update: the post, the topic that holds it and its new position.

#include "LMRPost.h"

class LMRReorderedPost;
using LMRReorderedPostPtr = std::shared_ptr<LMRReorderedPost>;

class LMRReorderedPost : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRReorderedPost)
public:
  LMRReorderedPost() = default;
  // Its `externalId`, `topic` and `rankForTopic`; all absent for none.
  static LMRReorderedPostPtr initWithPost(const LMRPostPtr &post);

  LMR_TEXT_PROPERTY(externalId, ExternalId)
  LMR_TEXT_PROPERTY(ownerExternalId, OwnerExternalId)
  LMR_NUMBER_PROPERTY(rank, Rank)
};

#pragma once
// The store search's answer: the query and its groups of hits.

#include "EDStoreSearchMaterial.h"
#include "LMRModelObject.h"

class EDStoreSearchMaterialResults;
using EDStoreSearchMaterialResultsPtr = std::shared_ptr<EDStoreSearchMaterialResults>;

class EDStoreSearchMaterialResults : public LMRModelObject {
  LMR_MODEL_OBJECT(EDStoreSearchMaterialResults)
public:
  LMR_TEXT_PROPERTY(query, Query)
  LMR_LIST_PROPERTY(bubbles, Bubbles, EDStoreSearchMaterial)
};

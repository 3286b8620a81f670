#pragma once
// One entry of a document's table of contents; entries nest to any depth.

#include "LMRModelObject.h"

class LMRTableOfContentsEntry;
using LMRTableOfContentsEntryPtr = std::shared_ptr<LMRTableOfContentsEntry>;

class LMRTableOfContentsEntry : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRTableOfContentsEntry)
public:
  LMR_TEXT_PROPERTY(label, Label)
  LMR_TEXT_PROPERTY(navigation, Navigation)
  LMR_LIST_PROPERTY(subentries, Subentries, LMRTableOfContentsEntry)
};

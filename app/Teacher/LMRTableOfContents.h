#pragma once
// The table of contents of a document or book material.

#include "LMRTableOfContentsEntry.h"

class LMRTableOfContents;
using LMRTableOfContentsPtr = std::shared_ptr<LMRTableOfContents>;

class LMRTableOfContents : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRTableOfContents)
public:
  LMR_LIST_PROPERTY(entries, Entries, LMRTableOfContentsEntry)
};

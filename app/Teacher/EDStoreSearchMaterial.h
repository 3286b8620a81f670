#pragma once
// One group of store-search hits of one kind: its name, how many the store has, and the hits (the
// item identifiers as answered, then the looked-up metadata in their place).

#include "LMRModelObject.h"

class EDStoreSearchMaterial;
using EDStoreSearchMaterialPtr = std::shared_ptr<EDStoreSearchMaterial>;

class EDStoreSearchMaterial : public LMRModelObject {
  LMR_MODEL_OBJECT(EDStoreSearchMaterial)
public:
  LMR_TEXT_PROPERTY(name, Name)
  LMR_NUMBER_PROPERTY(totalCount, TotalCount)
  QVariantList results() const { return valueForKey(QStringLiteral("results")).toList(); }
  void setResults(const QVariantList &results) { setValueForKey(QStringLiteral("results"), results); }
};

#pragma once
// The store search's answer: the query and its groups of hits.

#include "EDStoreSearchMaterial.h"
#include "LMRModelObject.h"

#include <QStringList>

class EDStoreSearchMaterialResults;
using EDStoreSearchMaterialResultsPtr = std::shared_ptr<EDStoreSearchMaterialResults>;

class EDStoreSearchMaterialResults : public LMRModelObject {
  LMR_MODEL_OBJECT(EDStoreSearchMaterialResults)
public:
  LMR_TEXT_PROPERTY(query, Query)
  LMR_LIST_PROPERTY(bubbles, Bubbles, EDStoreSearchMaterial)

  // The answer held a group list (possibly empty).
  bool hasGroupList() const { return valueForKey(QStringLiteral("bubbles")).isValid(); }
  // "All", then the filter title of each group with hits, in group order, each title once.
  QStringList allPillTitles() const;
  // The groups whose kind the filter title selects, in answer order; none for an unknown title.
  QList<EDStoreSearchMaterialPtr> resultsForType(const QString &filterTitle) const;
};

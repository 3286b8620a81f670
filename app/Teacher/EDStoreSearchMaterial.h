#pragma once
// One group of store-search hits of one kind: its name, how many the store has, and the hits (the
// item identifiers as answered, then the looked-up metadata in their place).

#include "EDStoreSearchMaterialMetadata.h"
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
  // The looked-up hits among `results`, in order (the bare identifiers of an undecoded answer
  // are none).
  QList<EDStoreSearchMaterialMetadataPtr> hits() const;

  // The section title of the kind; none for a kind the screens do not know.
  QString pillTitle() const;
  // Course content of the store ("LumoraMaterial", "LumoraPodcastEpisode").
  bool isLumoraContent() const;
};

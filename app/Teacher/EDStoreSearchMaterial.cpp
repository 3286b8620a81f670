#include "EDStoreSearchMaterial.h"

#include "EDStoreSearchMaterialKinds.h"

const LMRModelClass &EDStoreSearchMaterial::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<EDStoreSearchMaterial>(
      QStringLiteral("EDStoreSearchMaterial"), nullptr,
      {text(QStringLiteral("name")), number(QStringLiteral("totalCount")), array(QStringLiteral("results"))});
  return cls;
}

QList<EDStoreSearchMaterialMetadataPtr> EDStoreSearchMaterial::hits() const {
  return unwrapList<EDStoreSearchMaterialMetadata>(valueForKey(QStringLiteral("results")));
}

QString EDStoreSearchMaterial::pillTitle() const { return EDStoreSearchKinds::sectionTitle(name()); }

bool EDStoreSearchMaterial::isLumoraContent() const {
  return name() == QLatin1String("LumoraMaterial") || name() == QLatin1String("LumoraPodcastEpisode");
}

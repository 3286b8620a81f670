#include "EDStoreSearchMaterialResults.h"

const LMRModelClass &EDStoreSearchMaterialResults::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<EDStoreSearchMaterialResults>(
      QStringLiteral("EDStoreSearchMaterialResults"), nullptr,
      {text(QStringLiteral("query")), array(QStringLiteral("bubbles"))},
      {.collectionTypeMappings =
           QHash<QString, LMRModelClassRef>{{QStringLiteral("bubbles"), &EDStoreSearchMaterial::modelClass}}});
  return cls;
}

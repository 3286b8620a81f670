#include "EDStoreSearchMaterial.h"

const LMRModelClass &EDStoreSearchMaterial::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<EDStoreSearchMaterial>(
      QStringLiteral("EDStoreSearchMaterial"), nullptr,
      {text(QStringLiteral("name")), number(QStringLiteral("totalCount")), array(QStringLiteral("results"))});
  return cls;
}

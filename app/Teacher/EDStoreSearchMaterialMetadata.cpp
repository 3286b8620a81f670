#include "EDStoreSearchMaterialMetadata.h"

const LMRModelClass &EDStoreSearchMaterialMetadata::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<EDStoreSearchMaterialMetadata>(
      QStringLiteral("EDStoreSearchMaterialMetadata"), nullptr,
      {number(QStringLiteral("tarvidID")), number(QStringLiteral("price")), text(QStringLiteral("priceFormatted")),
       text(QStringLiteral("name")), text(QStringLiteral("artistName")), text(QStringLiteral("imageURL")),
       text(QStringLiteral("collectionName")), text(QStringLiteral("materialType")), text(QStringLiteral("storeURL")),
       text(QStringLiteral("productDescription")), number(QStringLiteral("currentRatingValue")),
       text(QStringLiteral("currentRatingCountString")), number(QStringLiteral("allRatingValue")),
       text(QStringLiteral("allRatingCountString"))});
  return cls;
}

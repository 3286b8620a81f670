#include "EDStoreSearchMaterialMetadata.h"

#include "EDStoreSearchMaterialKinds.h"
#include "LMRMaterial.h"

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

bool EDStoreSearchMaterialMetadata::isSoftware() const {
  return materialType() == QLatin1String("software") || materialType() == QLatin1String("iPadSoftware");
}

bool EDStoreSearchMaterialMetadata::isFree() const {
  const QVariant value = price();
  return value.isValid() && !(value.toFloat() > 0);
}

QString EDStoreSearchMaterialMetadata::mediaType() const {
  const auto *kind = EDStoreSearchKinds::kind(materialType());
  return kind ? QString::fromLatin1(kind->mediaType) : materialType();
}

UIImagePtr EDStoreSearchMaterialMetadata::defaultThumbnail() const {
  return LMRMaterial::defaultThumbnailForType(mediaType());
}

bool EDStoreSearchMaterialMetadata::containsStoreRatings() const {
  const auto *kind = EDStoreSearchKinds::kind(materialType());
  return kind && kind->ratings;
}

bool EDStoreSearchMaterialMetadata::containsCollectionName() const {
  const auto *kind = EDStoreSearchKinds::kind(materialType());
  return kind && kind->collectionName;
}

float EDStoreSearchMaterialMetadata::floatValue(const QVariant &value) {
  bool ok = false;
  const float f = value.toFloat(&ok);
  return ok ? f : 0.0f;
}

QVariant EDStoreSearchMaterialMetadata::formattedUserRatingValue() const {
  const QVariant current = valueForKey(QStringLiteral("currentRatingValue"));
  return floatValue(current) > 0 ? current : valueForKey(QStringLiteral("allRatingValue"));
}

QString EDStoreSearchMaterialMetadata::formattedUserRatingCount() const {
  const QVariant current = valueForKey(QStringLiteral("currentRatingCountString"));
  return (floatValue(current) > 0 ? current : valueForKey(QStringLiteral("allRatingCountString"))).toString();
}

QString EDStoreSearchMaterialMetadata::formattedCollectionName() const {
  const QString name = collectionName();
  return name.isEmpty() ? QStringLiteral("") : name;
}

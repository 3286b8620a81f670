#pragma once
// One hit of the store search, as the item lookup describes it.

#include "LMRModelObject.h"

#include "UIKit/UIImage.h"

class EDStoreSearchMaterialMetadata;
using EDStoreSearchMaterialMetadataPtr = std::shared_ptr<EDStoreSearchMaterialMetadata>;

class EDStoreSearchMaterialMetadata : public LMRModelObject {
  LMR_MODEL_OBJECT(EDStoreSearchMaterialMetadata)
public:
  LMR_NUMBER_PROPERTY(tarvidID, TarvidID)
  LMR_NUMBER_PROPERTY(price, Price)
  LMR_TEXT_PROPERTY(priceFormatted, PriceFormatted)
  LMR_TEXT_PROPERTY(name, Name)
  LMR_TEXT_PROPERTY(artistName, ArtistName)
  LMR_TEXT_PROPERTY(imageURL, ImageURL)
  LMR_TEXT_PROPERTY(collectionName, CollectionName)
  LMR_TEXT_PROPERTY(materialType, MaterialType)
  LMR_TEXT_PROPERTY(storeURL, StoreURL)
  LMR_TEXT_PROPERTY(productDescription, ProductDescription)
  LMR_NUMBER_PROPERTY(currentRatingValue, CurrentRatingValue)
  LMR_TEXT_PROPERTY(currentRatingCountString, CurrentRatingCountString)
  LMR_NUMBER_PROPERTY(allRatingValue, AllRatingValue)
  LMR_TEXT_PROPERTY(allRatingCountString, AllRatingCountString)

  // Already among the teacher's materials, or added from a store list; never cleared.
  bool isAdded() const { return m_isAdded; }
  void setIsAdded(bool added) { m_isAdded = added; }

  bool isSoftware() const;
  // A price not above 0; a hit without offers carries 0.0 and so is free.
  bool isFree() const;
  // The material media type of the kind, else the kind itself.
  QString mediaType() const;
  UIImagePtr defaultThumbnail() const;
  bool containsStoreRatings() const;
  bool containsCollectionName() const;
  // The current version's rating and count when it has a rating, else those of all versions. The
  // lookup delivers numbers or numeric text; both read the same.
  QVariant formattedUserRatingValue() const;
  QString formattedUserRatingCount() const;
  QString formattedCollectionName() const;
  // A rating value as a float (0 for none or text that is no number).
  static float floatValue(const QVariant &value);

private:
  bool m_isAdded = false;
};

#pragma once
// One hit of the store search, as the item lookup describes it.

#include "LMRModelObject.h"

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
};

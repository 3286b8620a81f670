#pragma once
// What the server reports for a link a teacher pastes: the page or store item behind it and the
// server's verdict, from which a web-link, store or feed material is made.

#include "LMRModelObject.h"

class LMRURLPreview;
using LMRURLPreviewPtr = std::shared_ptr<LMRURLPreview>;

class LMRURLPreview : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRURLPreview)
public:
  LMR_TEXT_PROPERTY(description, Description)
  LMR_TEXT_PROPERTY(author, Author)
  LMR_TEXT_PROPERTY(finalUrl, FinalUrl)
  LMR_TEXT_PROPERTY(imageUrl, ImageUrl)
  LMR_DATE_PROPERTY(lastUpdated, LastUpdated)
  LMR_TEXT_PROPERTY(materialOrigin, MaterialOrigin)
  LMR_TEXT_PROPERTY(mediaType, MediaType)
  LMR_TEXT_PROPERTY(materialType, MaterialType)
  LMR_NUMBER_PROPERTY(numberOfSubelements, NumberOfSubelements)
  LMR_TEXT_PROPERTY(status, Status)
  LMR_TEXT_PROPERTY(title, Title)

  bool isStoreType() const;
  bool isRSSType() const;
  // A store item the server knows and allows.
  bool isValidStoreItem() const;
};

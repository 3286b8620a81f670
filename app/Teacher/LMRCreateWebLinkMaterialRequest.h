#pragma once
// The body that creates a web-link or store material from a link preview; the material DAO adds
// the description, the provisional id, the rank and the course.

#include "LMRModelObject.h"
#include "LMRURLPreview.h"

class LMRCreateWebLinkMaterialRequest;
using LMRCreateWebLinkMaterialRequestPtr = std::shared_ptr<LMRCreateWebLinkMaterialRequest>;

class LMRCreateWebLinkMaterialRequest : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRCreateWebLinkMaterialRequest)
public:
  LMRCreateWebLinkMaterialRequest() = default;
  // Set up by the preview's origin (web or store, any case); any other origin leaves it empty.
  explicit LMRCreateWebLinkMaterialRequest(const LMRURLPreview &preview);

  LMR_TEXT_PROPERTY(materialOrigin, MaterialOrigin)
  LMR_TEXT_PROPERTY(contentReference, ContentReference)
  LMR_TEXT_PROPERTY(name, Name)
  LMR_TEXT_PROPERTY(title, Title)
  LMR_TEXT_PROPERTY(artistName, ArtistName)
  LMR_TEXT_PROPERTY(description, Description)
  LMR_TEXT_PROPERTY(rawThumbnailUrl, RawThumbnailUrl)
  LMR_TEXT_PROPERTY(thumbnailUrl, ThumbnailUrl)
  LMR_TEXT_PROPERTY(externalId, ExternalId)
  LMR_NUMBER_PROPERTY(rank, Rank)
  LMR_TEXT_PROPERTY(level, Level)
  LMR_TEXT_PROPERTY(course, Course)
  LMR_TEXT_PROPERTY(storeLink, StoreLink)

private:
  void setupForWebMaterial(const LMRURLPreview &preview);
  void setupForStoreMaterial(const LMRURLPreview &preview);
};

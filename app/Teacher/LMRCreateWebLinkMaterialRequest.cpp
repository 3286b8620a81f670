#include "LMRCreateWebLinkMaterialRequest.h"

#include "NSString+LMR.h"

const LMRModelClass &LMRCreateWebLinkMaterialRequest::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRCreateWebLinkMaterialRequest>(
      QStringLiteral("LMRCreateWebLinkMaterialRequest"), nullptr,
      {text(QStringLiteral("materialOrigin")), text(QStringLiteral("contentReference")), text(QStringLiteral("name")),
       text(QStringLiteral("title")), text(QStringLiteral("artistName")), text(QStringLiteral("description")),
       text(QStringLiteral("rawThumbnailUrl")), text(QStringLiteral("thumbnailUrl")),
       text(QStringLiteral("externalId")), number(QStringLiteral("rank")), text(QStringLiteral("level")),
       text(QStringLiteral("course")), text(QStringLiteral("storeLink"))});
  return cls;
}

LMRCreateWebLinkMaterialRequest::LMRCreateWebLinkMaterialRequest(const LMRURLPreview &preview) {
  const QString origin = preview.materialOrigin().toUpper();
  if (origin == QLatin1String("WEB"))
    setupForWebMaterial(preview);
  else if (origin == QLatin1String("STORE"))
    setupForStoreMaterial(preview);
}

void LMRCreateWebLinkMaterialRequest::setupForWebMaterial(const LMRURLPreview &preview) {
  setMaterialOrigin(preview.materialOrigin());
  setContentReference(preview.finalUrl());
  setName(preview.title());
  setTitle(preview.title());
  setArtistName(preview.author());
  setRawThumbnailUrl(preview.imageUrl());
  setThumbnailUrl(preview.imageUrl());
  if (preview.status() == QLatin1String("NOT_ALLOWED") && !LMR::isEmptyString(preview.finalUrl()))
    setMaterialOrigin(QStringLiteral("web"));
  if (preview.materialOrigin().toUpper() == QLatin1String("WEB") && LMR::isEmptyString(preview.title())) {
    setName(preview.finalUrl());
    setTitle(preview.finalUrl());
  }
}

void LMRCreateWebLinkMaterialRequest::setupForStoreMaterial(const LMRURLPreview &preview) {
  setStoreLink(preview.finalUrl());
  setMaterialOrigin(preview.materialOrigin());
}

#include "Model/EDMaterialBook.h"

#include "Shell/EDRestrictions.h"
#include "Utilities/QVDevice.h"

QString EDMaterialBook::mimeType() const {
  const QString stored = storedMimeType();
  if (!stored.isNull()) return stored;
  return isZelvarPub() ? QStringLiteral("application/x-paginet+zip") : QStringLiteral("application/epub+zip");
}

QString EDMaterialBook::noteworthyMetadataInfo() const { return byteSizeText(fileSize()); }
QString EDMaterialBook::defaultThumbnailName() const { return kindThumbnailName("book"); }

// Phones cannot open the reader's own rich format.
bool EDMaterialBook::canUtilize() const {
  return EDMaterial::canUtilize() && !(QVDeviceIsPhoneIdiom() && isZelvarPub());
}

bool EDMaterialBook::isPurchaseable() const { return EDMaterial::isPurchaseable() && EDBookstoreAllowed(); }
bool EDMaterialBook::canShowInStore() const { return EDMaterial::canShowInStore() && EDBookstoreAllowed(); }

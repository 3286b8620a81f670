#include "Model/EDMaterialBook.h"

#include "Device/QVDevice.h"
#include "DefaultCovers/QVGenericBookCover.h"
#include "Shell/EDRestrictions.h"
#include "UIKit/UIScreen.h"

QString EDMaterialBook::mimeType() const {
  const QString stored = storedMimeType();
  if (!stored.isNull()) return stored;
  return isZelvarPub() ? QStringLiteral("application/x-paginet+zip") : QStringLiteral("application/epub+zip");
}

QString EDMaterialBook::noteworthyMetadataInfo() const { return byteSizeText(fileSize()); }
QString EDMaterialBook::defaultThumbnailName() const { return kindThumbnailName("book"); }

UIImagePtr EDMaterialBook::placeholderThumbnail() const {
  const CGFloat scale = UIScreen::mainScreen()->scale();
  const float width = float(53 * scale), height = float(68 * scale);
  const CGImageRef cover =
      !epubID().isNull()
          ? QVGenericBookCoverCreateImageForIdentifier(title(), attribution(), width, height, true, epubID())
          : QVGenericBookCoverCreateImage(title(), attribution(), width, height, true, QVGenericBookCoverStyleLeather, 0);
  return cover ? UIImage::imageWithCGImage(cover, scale, UIImageOrientationUp) : nullptr;
}

// Phones cannot open the reader's own rich format.
bool EDMaterialBook::canUtilize() const {
  return EDMaterial::canUtilize() && !(QVDeviceIsPhoneIdiom() && isZelvarPub());
}

bool EDMaterialBook::isPurchaseable() const { return EDMaterial::isPurchaseable() && EDBookstoreAllowed(); }
bool EDMaterialBook::canShowInStore() const { return EDMaterial::canShowInStore() && EDBookstoreAllowed(); }

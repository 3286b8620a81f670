// The behaviour of the material kinds.

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Model/EDMaterialApp.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDMaterialImage.h"
#include "Model/EDMaterialLink.h"
#include "Shell/EDRestrictions.h"
#include "Utilities/NSString+QVAdditions.h"
#include "Utilities/QVDevice.h"
#include "Utilities/QVLocalizedNumber.h"

namespace {

// "mat-thumb_<idiom>_<what>".
QString thumbnailName(const char *what) {
  return QStringLiteral("mat-thumb_%1_%2")
      .arg(QVDeviceIsPhoneIdiom() ? QStringLiteral("iphone") : QStringLiteral("ipad"), QLatin1String(what));
}

QString byteSizeText(quint64 bytes) { return bytes ? QV::stringWithBytesize(NSUInteger(bytes)) : QString(); }

} // namespace

QString EDMaterialBook::mimeType() const {
  const QString stored = storedMimeType();
  if (!stored.isNull()) return stored;
  return isZelvarPub() ? QStringLiteral("application/x-paginet+zip") : QStringLiteral("application/epub+zip");
}
QString EDMaterialBook::noteworthyMetadataInfo() const { return byteSizeText(fileSize()); }
QString EDMaterialBook::defaultThumbnailName() const { return thumbnailName("book"); }
bool EDMaterialBook::canUtilize() const {
  return EDMaterial::canUtilize() && !(QVDeviceIsPhoneIdiom() && isZelvarPub());
}
bool EDMaterialBook::isPurchaseable() const { return EDMaterial::isPurchaseable() && EDBookstoreAllowed(); }
bool EDMaterialBook::canShowInStore() const { return EDMaterial::canShowInStore() && EDBookstoreAllowed(); }

QString EDMaterialDocument::mimeType() const {
  const QString stored = storedMimeType();
  if (!stored.isNull()) return stored;
  return isPDF() ? QStringLiteral("application/pdf") : QString();
}

QString EDMaterialDocument::pageCountString() const {
  return numPages() >= 1 ? QVLocalizedStringFromNumber(QVariant(qlonglong(numPages()))) : QString();
}

QString EDMaterialDocument::noteworthyMetadataInfo() const {
  if (numPages() > 0)
    return NSStringWithFormat(
        NSLocalizedString(numPages() == 1 ? QStringLiteral("n page format") : QStringLiteral("n pages format")),
        pageCountString());
  return byteSizeText(fileSize());
}

QString EDMaterialDocument::defaultThumbnailName() const {
  if (isPDF()) return thumbnailName("pdf");
  static const std::pair<const char *, const char *> byType[] = {
      {"com.zelvar.slidara.key", "slidara"},
      {"com.zelvar.scriptel.scriptel", "scriptel"},
      {"com.zelvar.tabulon.tabulon", "tabulon"},
      {"com.microsoft.word.doc", "word"},
      {"com.microsoft.powerpoint.ppt", "powerpoint"},
      {"com.microsoft.excel.xls", "excel"},
      {"public.rtf", "rtf"},
      {"public.plain-text", "txt"},
  };
  const QString type = uti();
  for (const auto &[typeName, what] : byType)
    if (type == QLatin1String(typeName)) return thumbnailName(what);
  return QString();
}

QString EDMaterialApp::defaultThumbnailName() const { return thumbnailName("app"); }
bool EDMaterialApp::canUtilize() const { return EDAppInstallationAllowed(); }

QString EDMaterialLink::defaultThumbnailName() const { return thumbnailName("link"); }

NSURL EDMaterialLink::URLForLink() const {
  const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(linkURL(), "!*'();:@&=+$,/?[]~-._"));
  if (escaped.isEmpty()) return NSURL();
  return NSURL::URLWithString(QString(escaped).replace(QStringLiteral("%23"), QStringLiteral("#")));
}

QString EDMaterialImage::noteworthyMetadataInfo() const { return byteSizeText(fileSize()); }
QString EDMaterialImage::defaultThumbnailName() const { return thumbnailName("image"); }

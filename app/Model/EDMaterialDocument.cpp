#include "Model/EDMaterialDocument.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Text/QVLocalizedNumber.h"

#include <utility>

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
  if (isPDF()) return kindThumbnailName("pdf");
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
    if (type == QLatin1String(typeName)) return kindThumbnailName(what);
  return QString();
}

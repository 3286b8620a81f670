#include "EDMaterialCellData.h"

#include "Library/EDUtil.h"
#include "Model/EDMaterial.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Sync/EDMaterialDownloader.h"

#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"

#include <QLocale>

#include <algorithm>

EDMaterialCellData::EDMaterialCellData(const std::shared_ptr<EDMaterial> &material) : m_material(material) {
  if (!material) return;
  setTitle(material->title());
  m_attribution = material->attribution();
  m_fileSize = material->fileSize();
  m_origin = material->origin();
  m_materialType = material->materialType();
  m_noteworthyMetadataInfo = material->noteworthyMetadataInfo();
  if (m_materialType == QLatin1String("audio") || m_materialType == QLatin1String("video"))
    m_lengthString = material->noteworthyMetadataInfo();
  else if (m_materialType == QLatin1String("document"))
    if (auto document = std::dynamic_pointer_cast<EDMaterialDocument>(material))
      m_lengthString = document->pageCountString();
  m_isExplicit = material->isExplicit();
  if (m_materialType == QLatin1String("book"))
    if (auto book = std::dynamic_pointer_cast<EDMaterialBook>(material)) m_showSampleBadge = book->isSample();
  m_typeIcon = EDMaterial::iconForMaterialType(m_materialType);
}

QString EDMaterialCellData::downloadingStringForMaterial(const std::shared_ptr<EDMaterial> &material) {
  if (!material) return {};
  const auto &records = EDMaterialDownloader::sharedInstance()->progressDownloadData();
  const auto record = records.constFind(material->materialID());
  if (record == records.constEnd()) return {};
  const quint64 total = record->value(kEDDownloadSizeKey).toULongLong();
  if (total == 0) return {};
  const QString unit = EDUtil::humanUnitNameForBytes(total);
  const quint64 divisor = std::max<quint64>(1, EDUtil::divisorToHumanUnitForBytes(total));
  const QString shownTotal =
      QVLocalizedStringFromNumber(QVariant::fromValue(EDUtil::humanUnitIntegerPartForBytes(total)));
  const float done = float(double(record->value(kEDDownloadedBytesKey).toLongLong()) / double(divisor));
  const QLocale locale;
  QString doneText = locale.toString(double(done), 'f', 2);
  // At most two fraction digits, none that are trailing zeros.
  const QString point = locale.decimalPoint();
  if (doneText.contains(point)) {
    while (doneText.endsWith(u'0'))
      doneText.chop(1);
    if (doneText.endsWith(point)) doneText.chop(point.size());
  }
  const QString part = NSStringWithFormat(NSLocalizedString(QStringLiteral("Downloading_Size_X_Of_Y")), doneText, unit,
                                          shownTotal, unit);
  // Until the rate is known (the downloader records no estimate as 0) there is no time to show.
  const double remaining = record->value(kEDDownloadTimeRemainingKey).toDouble();
  if (!(remaining > 0)) return part;
  return NSStringWithFormat(NSLocalizedString(QStringLiteral("Downloading_Progress")), part,
                            EDUtil::timeRemainingStringWithDuration(remaining));
}

QString EDMaterialCellData::sizeStringForSizeAndDate(const std::shared_ptr<EDMaterial> &material, const QString &size,
                                                     const QString &date, bool queuedIsPreparing) {
  QString text;
  if (!date.isEmpty() && !size.isEmpty())
    text = date + NSLocalizedString(QStringLiteral(" — ")) + size;
  else if (!date.isEmpty())
    text = date;
  else if (!size.isEmpty())
    text = size;
  if (!material) return text;
  const NSInteger state = material->downloadStateValue();
  if (state == EDMaterialDownloading) {
    const QString downloading = downloadingStringForMaterial(material);
    if (!downloading.isEmpty()) text = downloading;
  } else if (state == EDMaterialDownloadRequested || (queuedIsPreparing && state == EDMaterialDownloadQueued)) {
    text = NSLocalizedString(QStringLiteral("Preparing to download..."));
  } else if (state == EDMaterialDownloadedToMediaLibrary) {
    text = NSLocalizedString(QStringLiteral("Processing..."));
  }
  return text;
}

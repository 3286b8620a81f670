#pragma once
// A snapshot of a material for its row: read from the material at the moment it is made.

#include "Shell/Tables/EDTableCellData.h"

#include "UIKit/UIImage.h"

#include <memory>

class EDMaterial;
class EDMaterialCellData;
using EDMaterialCellDataPtr = std::shared_ptr<EDMaterialCellData>;

class EDMaterialCellData : public EDTableCellData {
public:
  explicit EDMaterialCellData(const std::shared_ptr<EDMaterial> &material);
  static EDMaterialCellDataPtr cellDataWithMaterial(const std::shared_ptr<EDMaterial> &material) {
    return std::make_shared<EDMaterialCellData>(material);
  }

  // The download line of the rows and the card: "Downloading_Progress" from the downloader's
  // progress record of the material; nil without a record or a total size.
  static QString downloadingStringForMaterial(const std::shared_ptr<EDMaterial> &material);
  // The date and size line, replaced by the download texts of the state: 2 the progress text
  // (when there is one), 1 (and 5 when `queuedIsPreparing`) "Preparing to download...", 3
  // "Processing...".
  static QString sizeStringForSizeAndDate(const std::shared_ptr<EDMaterial> &material, const QString &size,
                                          const QString &date, bool queuedIsPreparing);

  const std::shared_ptr<EDMaterial> &material() const { return m_material; }
  const QString &attribution() const { return m_attribution; }
  quint64 fileSize() const { return m_fileSize; }
  const QString &lengthString() const { return m_lengthString; }
  const QString &origin() const { return m_origin; }
  const QString &noteworthyMetadataInfo() const { return m_noteworthyMetadataInfo; }
  // An assignment's row shows the assigned stretch of a medium instead of its whole length.
  void setNoteworthyMetadataInfo(const QString &info) { m_noteworthyMetadataInfo = info; }
  const QString &materialType() const { return m_materialType; }
  bool isExplicit() const { return m_isExplicit; }
  bool showSampleBadge() const { return m_showSampleBadge; }
  const UIImagePtr &thumbnailImage() const { return m_thumbnailImage; }
  const UIImagePtr &typeIcon() const { return m_typeIcon; }

private:
  std::shared_ptr<EDMaterial> m_material;
  QString m_attribution;
  quint64 m_fileSize = 0;
  QString m_lengthString;
  QString m_origin;
  QString m_noteworthyMetadataInfo;
  QString m_materialType;
  bool m_isExplicit = false;
  bool m_showSampleBadge = false;
  UIImagePtr m_thumbnailImage;
  UIImagePtr m_typeIcon;
};

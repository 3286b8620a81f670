#pragma once
// A document material: PDFs and office documents.

#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterialDocument : public EDMaterial {
public:
  static inline const QString entityName = QStringLiteral("EDMaterialDocument");

  NSInteger numPages() const { return integerForKey(QStringLiteral("numPages")); }
  void setNumPages(NSInteger v) { setValue(v, QStringLiteral("numPages")); }

  QString mimeType() const override;
  bool isPDF() const { return uti() == QLatin1String("com.adobe.pdf"); }
  // The localized page count; nil below one page.
  QString pageCountString() const;
  QString noteworthyMetadataInfo() const override;
  QString defaultThumbnailName() const override;
};

using EDMaterialDocumentPtr = std::shared_ptr<EDMaterialDocument>;

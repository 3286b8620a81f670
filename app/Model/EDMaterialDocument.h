#pragma once
// A document material: PDFs and office documents.

#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterialDocument : public EDMaterial {
public:
  static inline const QString entityName = QStringLiteral("EDMaterialDocument");

  ED_ATTRIBUTE(NSInteger, numPages, NumPages);

  QString mimeType() const override;
  bool isPDF() const { return uti() == QLatin1String("com.adobe.pdf"); }
  // The localized page count; nil below one page.
  QString pageCountString() const;
  QString noteworthyMetadataInfo() const override;
  QString defaultThumbnailName() const override;
};

using EDMaterialDocumentPtr = std::shared_ptr<EDMaterialDocument>;

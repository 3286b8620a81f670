#pragma once
// EDMaterialDocument: the stored attributes and relationships of one row.

#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterialDocument : public EDMaterial {
public:
  static inline const QString entityName = QStringLiteral("EDMaterialDocument");

  NSInteger numPages() const { return integerForKey(QStringLiteral("numPages")); }
  void setNumPages(NSInteger v) { setValue(v, QStringLiteral("numPages")); }
};

using EDMaterialDocumentPtr = std::shared_ptr<EDMaterialDocument>;

#pragma once
// EDMaterialLink: the stored attributes and relationships of one row.

#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterialLink : public EDMaterial {
public:
  static inline const QString entityName = QStringLiteral("EDMaterialLink");

  QString linkURL() const { return stringForKey(QStringLiteral("linkURL")); }
  void setLinkURL(const QString &v) { setValue(v, QStringLiteral("linkURL")); }
};

using EDMaterialLinkPtr = std::shared_ptr<EDMaterialLink>;

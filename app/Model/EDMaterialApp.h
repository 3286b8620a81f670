#pragma once
// EDMaterialApp: the stored attributes and relationships of one row.

#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterialApp : public EDMaterial {
public:
  static inline const QString entityName = QStringLiteral("EDMaterialApp");

  QString bundleID() const { return stringForKey(QStringLiteral("bundleID")); }
  void setBundleID(const QString &v) { setValue(v, QStringLiteral("bundleID")); }
};

using EDMaterialAppPtr = std::shared_ptr<EDMaterialApp>;

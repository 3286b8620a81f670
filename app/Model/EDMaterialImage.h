#pragma once
// EDMaterialImage: the stored attributes and relationships of one row.

#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterialImage : public EDMaterial {
public:
  static inline const QString entityName = QStringLiteral("EDMaterialImage");
};

using EDMaterialImagePtr = std::shared_ptr<EDMaterialImage>;

#pragma once
// An image material.

#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterialImage : public EDMaterial {
public:
  static inline const QString entityName = QStringLiteral("EDMaterialImage");

  QString noteworthyMetadataInfo() const override;
  QString defaultThumbnailName() const override;
};

using EDMaterialImagePtr = std::shared_ptr<EDMaterialImage>;

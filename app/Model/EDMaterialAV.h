#pragma once
// EDMaterialAV: the stored attributes and relationships of one row.

#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterialAV : public EDMaterial {
public:
  static inline const QString entityName = QStringLiteral("EDMaterialAV");

  double duration() const { return doubleForKey(QStringLiteral("duration")); }
  void setDuration(double v) { setValue(v, QStringLiteral("duration")); }
  double bookmarkTime() const { return doubleForKey(QStringLiteral("bookmarkTime")); }
  void setBookmarkTime(double v) { setValue(v, QStringLiteral("bookmarkTime")); }
};

using EDMaterialAVPtr = std::shared_ptr<EDMaterialAV>;

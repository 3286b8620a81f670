#pragma once
// EDMaterialBook: the stored attributes and relationships of one row.

#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterialBook : public EDMaterial {
public:
  static inline const QString entityName = QStringLiteral("EDMaterialBook");

  QString epubID() const { return stringForKey(QStringLiteral("epubID")); }
  void setEpubID(const QString &v) { setValue(v, QStringLiteral("epubID")); }
  bool isZelvarPub() const { return boolForKey(QStringLiteral("isZelvarPub")); }
  void setIsZelvarPub(bool v) { setValue(v, QStringLiteral("isZelvarPub")); }
  bool isSample() const { return boolForKey(QStringLiteral("isSample")); }
  void setIsSample(bool v) { setValue(v, QStringLiteral("isSample")); }
};

using EDMaterialBookPtr = std::shared_ptr<EDMaterialBook>;

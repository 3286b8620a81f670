#pragma once
// A book material: store books, samples and the reader's own rich format (which phones cannot open).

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

  QString mimeType() const override;
  QString noteworthyMetadataInfo() const override;
  QString defaultThumbnailName() const override;
  // A generic cover of 53 x 68 points while the book has no real one; one book always gets the
  // same cover.
  UIImagePtr placeholderThumbnail() const;
  bool canUtilize() const override;
  bool isPurchaseable() const override;
  bool canShowInStore() const override;
};

using EDMaterialBookPtr = std::shared_ptr<EDMaterialBook>;

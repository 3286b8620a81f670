#pragma once
// A book material: store books, samples and the reader's own rich format (which phones cannot open).

#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterialBook : public EDMaterial {
public:
  static inline const QString entityName = QStringLiteral("EDMaterialBook");

  ED_ATTRIBUTE(QString, epubID, EpubID);
  ED_ATTRIBUTE(bool, isZelvarPub, IsZelvarPub);
  ED_ATTRIBUTE(bool, isSample, IsSample);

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

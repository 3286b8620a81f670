#pragma once
// A web link material.

#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterialLink : public EDMaterial {
public:
  static inline const QString entityName = QStringLiteral("EDMaterialLink");

  ED_ATTRIBUTE(QString, linkURL, LinkURL);

  QString noteworthyMetadataInfo() const override { return linkURL(); }
  QString defaultThumbnailName() const override;
  // The link as a URL, fragments kept; nil for an empty link.
  NSURL URLForLink() const;
};

using EDMaterialLinkPtr = std::shared_ptr<EDMaterialLink>;

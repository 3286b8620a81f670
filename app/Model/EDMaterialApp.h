#pragma once
// An application material; installed and removed through the system only.

#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterialApp : public EDMaterial {
public:
  static inline const QString entityName = QStringLiteral("EDMaterialApp");

  ED_ATTRIBUTE(QString, bundleID, BundleID);

  QString noteworthyMetadataInfo() const override { return QString(); }
  QString defaultThumbnailName() const override;
  bool canDelete() const override { return false; }
  bool canUtilize() const override;
  // The image as an application icon, square (the centre of a tall one), at most 57 x 57 points.
  UIImagePtr thumbnailWithImage(const UIImagePtr &image) const override;
};

using EDMaterialAppPtr = std::shared_ptr<EDMaterialApp>;

// Asks the home screen to launch the application; true when it did.
bool EDLaunchApplicationWithIdentifier(const QString &bundleIdentifier, bool suspended);
// Whether the home screen knows the application.
bool EDIsApplicationInstalled(const QString &bundleIdentifier);

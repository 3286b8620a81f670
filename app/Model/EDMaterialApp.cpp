#include "Model/EDMaterialApp.h"

#include "Services/Applications/KHHomeScreenServices.h"
#include "Shell/EDRestrictions.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Views/UIImage+QVAdditions.h"

QString EDMaterialApp::defaultThumbnailName() const { return kindThumbnailName("app"); }

// Installing applications decides alone; explicit marks are not looked at.
bool EDMaterialApp::canUtilize() const { return EDAppInstallationAllowed(); }

UIImagePtr EDMaterialApp::thumbnailWithImage(const UIImagePtr &image) const {
  UIImagePtr icon = ED::spi_applicationIcon(image);
  if (!icon) return nullptr;
  const CGSize size = icon->size();
  if (size.height > size.width)
    icon = QV::imageWithCropRect(icon, CGRectMake(0, (size.height - size.width) / 2, size.width, size.width));
  return QV::imageWithMaxBounds(icon, CGSizeMake(57, 57));
}

bool EDLaunchApplicationWithIdentifier(const QString &bundleIdentifier, bool suspended) {
  return KHLaunchApplicationWithIdentifier(bundleIdentifier, suspended) == kKHLaunchSucceeded;
}

bool EDIsApplicationInstalled(const QString &bundleIdentifier) {
  return !KHCopyLocalizedApplicationNameForDisplayIdentifier(bundleIdentifier).isNull();
}

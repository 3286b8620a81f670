#include "QVBookshelfImageConfiguration.h"

#include "Device/QVDevice.h"
#include "Views/UIImage+QVAdditions.h"

QVBookshelfImageConfigurationPtr QVBookshelfImageConfiguration::standardConfiguration() {
  auto configuration = std::make_shared<QVBookshelfImageConfiguration>();
  const bool pad = QVDeviceIsPadIdiom();
  configuration->setShelfBackgroundImage(UIImage::imageNamed(QStringLiteral("WoodTile.jpg")));
  configuration->setZelvarLogoImage(UIImage::imageNamed(QStringLiteral("zelvarlogo")));
  // The shadings are drawn once into the shelf art, so they stay out of the image cache.
  configuration->setTopShelfShadingImage(QV::uncachedImageNamed(
      pad ? QStringLiteral("topshelf side shading-iPad.png") : QStringLiteral("topshelf side shading-iPhone.png")));
  configuration->setShelfImage(UIImage::imageNamed(QStringLiteral("Shelf")));
  configuration->setLandscapeShelfImage(UIImage::imageNamed(
      QVScreenIsTallPhone() ? QStringLiteral("Shelf-Landscape-568h") : QStringLiteral("Shelf-Landscape")));
  configuration->setShelfShadingImage(QV::uncachedImageNamed(pad ? QStringLiteral("Side Shading-iPad.png")
                                                                 : QStringLiteral("Side Shading-iPhone.png")));
  return configuration;
}

#pragma once
// The shelf tests' look: a flat modern shelf that fills the tallest screen, and covers of a few
// plain colours.

#include "Bookshelf/QVBookshelfImageConfiguration.h"

#include "CoreGraphics/CGImage.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"

#include <QColor>
#include <QImage>

namespace lumora::test {

inline QVBookshelfImageConfigurationPtr flatShelfConfiguration() {
  auto configuration = std::make_shared<QVBookshelfImageConfiguration>();
  configuration->setUsesModernUI(true);
  configuration->setShelfGradientTopColor(UIColor::colorWithRed(0.93, 0.91, 0.87, 1));
  configuration->setShelfGradientMidColor(UIColor::colorWithRed(0.88, 0.85, 0.80, 1));
  configuration->setShelfGradientBottomColor(UIColor::colorWithRed(0.80, 0.76, 0.70, 1));
  configuration->setShelfGradientMidY(0.8);
  // Enough shelves to fill the tallest screen: the background is opaque and shows black elsewhere.
  configuration->setNumberOfShelves(8);
  configuration->setShelfHeight(139);
  configuration->setTopShelfHeight(200);
  return configuration;
}

// An 80-point-wide cover, taller for odd indexes, in one of five colours.
inline UIImagePtr colouredCover(int index) {
  static const QColor colours[] = {QColor(200, 60, 50), QColor(40, 120, 200), QColor(60, 160, 90),
                                   QColor(220, 170, 40), QColor(120, 70, 160)};
  QImage pixels(80, index % 2 ? 100 : 90, QImage::Format_ARGB32);
  pixels.fill(colours[index % 5]);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 1);
}

} // namespace lumora::test

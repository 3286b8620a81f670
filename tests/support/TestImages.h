#pragma once
// Pictures the tests serve, import or cut: a PNG of one colour, and a picture whose columns say
// where they came from.

#include "UIKit/UIImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace lumora::test {

inline QByteArray solidPNG(int width, int height, const QColor &colour, QImage::Format format = QImage::Format_ARGB32) {
  QImage image(width, height, format);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Column x has red x * 4 (and green 100), at scale 1: each drawn column tells where it came from.
inline UIImagePtr columnsImage(int width, int height) {
  QImage pixels(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.setPixel(x, y, qRgb(x * 4, 100, 0));
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 1);
}

// Whether column x of the picture, `width` points wide at scale 1, is column source(x) of a
// columnsImage.
inline ::testing::AssertionResult columnsCameFrom(const UIImagePtr &image, int width,
                                                  const std::function<int(int)> &source) {
  if (!image) return ::testing::AssertionFailure() << "nil";
  if (image->size().width != width) return ::testing::AssertionFailure() << "width " << image->size().width;
  const QImage pixels = image->uprightImage().convertToFormat(QImage::Format_ARGB32);
  for (int x = 0; x < width; ++x)
    if (qRed(pixels.pixel(x, pixels.height() / 2)) != source(x) * 4)
      return ::testing::AssertionFailure()
             << "column " << x << " came from " << qRed(pixels.pixel(x, pixels.height() / 2)) / 4;
  return ::testing::AssertionSuccess();
}

// Cutting a 60-point columnsImage with caps of 10 to 100 points (the middle 40 tiled across 80)
// and to 50 points (the left 40 and the right 10).
inline int widenedTo100FromColumn(int x) { return x < 10 ? x : x < 90 ? 10 + (x - 10) % 40 : 50 + (x - 90); }
inline int narrowedTo50FromColumn(int x) { return x < 40 ? x : 50 + (x - 40); }

} // namespace lumora::test

#pragma once
// Pictures the tests serve or import: a PNG of one colour.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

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

} // namespace lumora::test

#pragma once
// Pictures the image benchmarks decode: a 12-megapixel camera-like JPEG, generated.

#include <QBuffer>
#include <QImage>
#include <QImageIOHandler>
#include <QImageWriter>

namespace lumora::bench {

// 4000 x 3000 stored (red along the width, green down the height), at quality 85 unless told; a
// transformation is written as its EXIF orientation.
inline QByteArray generatedJPEG(int quality = 85,
                                QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
  QImage image(4000, 3000, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      line[x] = qRgb(x * 255 / 4000, y * 255 / 3000, (x * 7 + y * 13) % 256);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  writer.setTransformation(transformation);
  writer.write(image);
  return bytes;
}

} // namespace lumora::bench

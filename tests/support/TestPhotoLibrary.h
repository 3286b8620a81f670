#pragma once
// The device's photo library (Media/DCIM/ of the test's data folder) filled by the tests: JPEG
// photos of a size, files that only look like pictures, and movies that are only their index.

#include "AssetsLibrary/ALAssetsLibrary.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtEndian>

namespace lumora::test {

// A JPEG of the size: the left half `left`, the right half blue.
inline QByteArray photoJPEG(int width, int height, const QColor &left = QColor(200, 60, 40)) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(40, 90, 200));
  QPainter(&image).fillRect(0, 0, width / 2, height, left);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 90);
  return bytes;
}

// The smallest file the library takes for a movie: a type box and an empty index.
inline QByteArray movieIndexOnly() {
  QByteArray bytes("\0\0\0\x10" "ftypqt  \0\0\0\0" "\0\0\0\x08" "moov", 24);
  return bytes;
}

// Writes the bytes as the asset at `relativePath` (e.g. "100APPLE/IMG_0001.JPG").
inline void writeAsset(const QString &relativePath, const QByteArray &bytes) {
  writeTestFile(ALAssetsLibrary::assetsDirectory() + QLatin1Char('/') + relativePath, bytes);
}

// A movie of `size` bytes, sparse past its index.
inline void writeSparseMovie(const QString &relativePath, qint64 size) {
  writeAsset(relativePath, movieIndexOnly());
  QFile file(ALAssetsLibrary::assetsDirectory() + QLatin1Char('/') + relativePath);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // The rest is one media box running to the end of the file.
  file.seek(24);
  const QByteArray header("\0\0\0\0" "mdat", 8);
  file.write(header);
  ASSERT_TRUE(file.resize(size));
}

} // namespace lumora::test

#pragma once
// Reading images from data or files: properties, full images and thumbnails. Thumbnails are
// decoded at reduced size where the format allows it, rather than decoded whole and scaled.

#include "CGImage.h"
#include "CGImageProperties.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <mutex>

class CGImageSource {
public:
  CGImageSource(QByteArray data, QString path);

  // Null when the bytes are no image of a known format.
  static std::shared_ptr<CGImageSource> create(QByteArray data, QString path);

  const QString &type() const { return m_type; }
  size_t count() const { return m_count; }
  QVariantMap properties(size_t index) const;
  CGImageRef image(size_t index) const;
  CGImageRef thumbnail(size_t index, const QVariantMap &options) const;
  // The pixel size the decoder was last asked to produce (before any rotation).
  QSize lastDecodeSize() const;

private:
  struct Reader;
  bool open(Reader &r, size_t index) const;

  QByteArray m_data;
  QString m_path;
  QByteArray m_format;
  QString m_type;
  size_t m_count = 0;
  mutable std::mutex m_mutex;
  mutable QSize m_lastDecodeSize;
};
using CGImageSourceRef = std::shared_ptr<CGImageSource>;

CGImageSourceRef CGImageSourceCreateWithData(const QByteArray &data, const QVariantMap &options);
// A local file URL.
CGImageSourceRef CGImageSourceCreateWithURL(const QUrl &url, const QVariantMap &options);
QString CGImageSourceGetType(const CGImageSourceRef &source);
size_t CGImageSourceGetCount(const CGImageSourceRef &source);
// Pixel width and height (as stored) and the EXIF orientation (1 when the file has none).
QVariantMap CGImageSourceCopyPropertiesAtIndex(const CGImageSourceRef &source, size_t index,
                                               const QVariantMap &options);
// The image as stored (no orientation applied).
CGImageRef CGImageSourceCreateImageAtIndex(const CGImageSourceRef &source, size_t index, const QVariantMap &options);
// A thumbnail made from the image (with either create-from-image option; files' own embedded
// thumbnails are not read, so without one of them the answer is null), at most
// kCGImageSourceThumbnailMaxPixelSize on its longer side (never enlarged), turned upright when
// kCGImageSourceCreateThumbnailWithTransform is true.
CGImageRef CGImageSourceCreateThumbnailAtIndex(const CGImageSourceRef &source, size_t index,
                                               const QVariantMap &options);

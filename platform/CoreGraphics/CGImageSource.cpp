#include "CGImageSource.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImageReader>

#include <cmath>

namespace {

QString typeForFormat(const QByteArray &format) {
  if (format == "jpeg" || format == "jpg") return kUTTypeJPEG;
  if (format == "png") return kUTTypePNG;
  if (format == "gif") return kUTTypeGIF;
  if (format == "bmp") return kUTTypeBMP;
  if (format == "tiff" || format == "tif") return kUTTypeTIFF;
  if (format == "ico" || format == "cur") return kUTTypeICO;
  return QStringLiteral("public.image");
}

// Qt's transformation of an EXIF orientation, and back.
int exifOrientation(QImageIOHandler::Transformations t) {
  switch (int(t)) {
  case QImageIOHandler::TransformationMirror: return 2;
  case QImageIOHandler::TransformationRotate180: return 3;
  case QImageIOHandler::TransformationFlip: return 4;
  case QImageIOHandler::TransformationFlipAndRotate90: return 5;
  case QImageIOHandler::TransformationRotate90: return 6;
  case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
  case QImageIOHandler::TransformationRotate270: return 8;
  default: return 1;
  }
}

bool truthy(const QVariantMap &options, const QString &key) { return options.value(key).toBool(); }

} // namespace

struct CGImageSource::Reader {
  QBuffer buffer;
  QFile file;
  QImageReader reader;
};

CGImageSource::CGImageSource(QByteArray data, QString path) : m_data(std::move(data)), m_path(std::move(path)) {}

std::shared_ptr<CGImageSource> CGImageSource::create(QByteArray data, QString path) {
  auto source = std::make_shared<CGImageSource>(std::move(data), std::move(path));
  Reader r;
  if (!source->open(r, 0)) return nullptr;
  source->m_format = r.reader.format();
  source->m_type = typeForFormat(source->m_format);
  source->m_count = size_t(std::max(1, r.reader.imageCount()));
  return source;
}

bool CGImageSource::open(Reader &r, size_t index) const {
  QIODevice *device = nullptr;
  if (!m_path.isEmpty()) {
    r.file.setFileName(m_path);
    device = &r.file;
  } else {
    r.buffer.setData(m_data);
    device = &r.buffer;
  }
  if (!device->open(QIODevice::ReadOnly)) return false;
  r.reader.setDevice(device);
  if (!m_format.isEmpty()) r.reader.setFormat(m_format);
  r.reader.setAutoTransform(false);
  if (!r.reader.canRead()) return false;
  if (index > 0 && !r.reader.jumpToImage(int(index))) return false;
  return true;
}

QVariantMap CGImageSource::properties(size_t index) const {
  Reader r;
  if (index >= m_count || !open(r, index)) return {};
  const QSize size = r.reader.size();
  return {{kCGImagePropertyPixelWidth, size.width()},
          {kCGImagePropertyPixelHeight, size.height()},
          {kCGImagePropertyOrientation, exifOrientation(r.reader.transformation())}};
}

CGImageRef CGImageSource::image(size_t index) const {
  Reader r;
  if (index >= m_count || !open(r, index)) return nullptr;
  {
    std::lock_guard lock(m_mutex);
    m_lastDecodeSize = r.reader.size();
  }
  QImage image = r.reader.read();
  if (image.isNull()) {
    qWarning() << "CGImageSource: cannot decode image" << index << ":" << r.reader.errorString();
    return nullptr;
  }
  return std::make_shared<CGImage>(std::move(image));
}

CGImageRef CGImageSource::thumbnail(size_t index, const QVariantMap &options) const {
  if (!truthy(options, kCGImageSourceCreateThumbnailFromImageAlways) &&
      !truthy(options, kCGImageSourceCreateThumbnailFromImageIfAbsent)) {
    return nullptr;
  }
  Reader r;
  if (index >= m_count || !open(r, index)) return nullptr;
  const bool upright = truthy(options, kCGImageSourceCreateThumbnailWithTransform);
  const QSize stored = r.reader.size();
  QSize target = stored;
  const int maxSide = options.contains(kCGImageSourceThumbnailMaxPixelSize)
                          ? options.value(kCGImageSourceThumbnailMaxPixelSize).toInt()
                          : 0;
  if (maxSide > 0 && stored.isValid() && std::max(stored.width(), stored.height()) > maxSide) {
    const double f = double(maxSide) / std::max(stored.width(), stored.height());
    target =
        QSize(std::max(1, int(std::lround(stored.width() * f))), std::max(1, int(std::lround(stored.height() * f))));
  }
  r.reader.setAutoTransform(upright);
  const bool reduced = target != stored && r.reader.supportsOption(QImageIOHandler::ScaledSize);
  if (reduced) r.reader.setScaledSize(target);
  {
    std::lock_guard lock(m_mutex);
    m_lastDecodeSize = reduced ? target : stored;
  }
  QImage image = r.reader.read();
  if (image.isNull()) {
    qWarning() << "CGImageSource: cannot decode thumbnail" << index << ":" << r.reader.errorString();
    return nullptr;
  }
  // Formats without reduced decoding are scaled after the fact.
  const bool turned = upright && (r.reader.transformation() & QImageIOHandler::TransformationRotate90);
  const QSize expected = turned ? target.transposed() : target;
  if (image.size() != expected) image = image.scaled(expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return std::make_shared<CGImage>(std::move(image));
}

QSize CGImageSource::lastDecodeSize() const {
  std::lock_guard lock(m_mutex);
  return m_lastDecodeSize;
}

CGImageSourceRef CGImageSourceCreateWithData(const QByteArray &data, const QVariantMap &) {
  if (data.isEmpty()) return nullptr;
  return CGImageSource::create(data, {});
}

CGImageSourceRef CGImageSourceCreateWithURL(const QUrl &url, const QVariantMap &) {
  if (!url.isLocalFile()) return nullptr;
  return CGImageSource::create({}, url.toLocalFile());
}

QString CGImageSourceGetType(const CGImageSourceRef &source) { return source ? source->type() : QString(); }

size_t CGImageSourceGetCount(const CGImageSourceRef &source) { return source ? source->count() : 0; }

QVariantMap CGImageSourceCopyPropertiesAtIndex(const CGImageSourceRef &source, size_t index, const QVariantMap &) {
  return source ? source->properties(index) : QVariantMap();
}

CGImageRef CGImageSourceCreateImageAtIndex(const CGImageSourceRef &source, size_t index, const QVariantMap &) {
  return source ? source->image(index) : nullptr;
}

CGImageRef CGImageSourceCreateThumbnailAtIndex(const CGImageSourceRef &source, size_t index,
                                               const QVariantMap &options) {
  return source ? source->thumbnail(index, options) : nullptr;
}

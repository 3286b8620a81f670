#include "CGImageSource.h"

#include "Foundation/NSLog.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

// A JPEG cut short (a transfer that ended early) is drawn as far as it goes, as the platform
// does. The decoder's own complaint about it is no warning of ours: it is said once in our log.
void CGImageSource_noteIfCutShort(const QByteArray &format, const QByteArray &data, const QString &path) {
  if (format != "jpeg" && format != "jpg") return;
  QByteArray tail = data.right(2);
  if (!path.isEmpty()) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.seek(std::max<qint64>(0, file.size() - 2))) tail = file.read(2);
  }
  static std::once_flag quiet;
  std::call_once(quiet, [] { QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg.warning=false")); });
  if (tail == QByteArray("\xff\xd9", 2)) return;
  static std::once_flag told;
  std::call_once(told, [] { NSLog(QStringLiteral("CGImageSource: JPEG data ends early; drawn as far as it goes")); });
}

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

// The header segments of a JPEG come before the scan; more than this is not looked at.
constexpr qsizetype kCGImageSource_jpegHeaderLimit = 4 << 20;

quint16 CGImageSource_be16(const QByteArray &b, qsizetype at) {
  return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

// The IPTC datasets of record 2 in an IPTC-NAA block: the fixture identifier (dataset 22). Any
// length that runs past the block makes the whole block malformed (nullopt).
std::optional<QVariantMap> CGImageSource_iptcRecords(const QByteArray &block) {
  QVariantMap iptc;
  qsizetype at = 0;
  while (at < block.size()) {
    if (quint8(block[at]) != 0x1C) {
      // Padding at the end of the block.
      for (qsizetype i = at; i < block.size(); ++i)
        if (block[i] != 0) return std::nullopt;
      break;
    }
    if (at + 5 > block.size()) return std::nullopt;
    const int record = quint8(block[at + 1]), dataset = quint8(block[at + 2]);
    const quint16 length = CGImageSource_be16(block, at + 3);
    if (length & 0x8000) return std::nullopt; // extended lengths are not used for these datasets
    at += 5;
    if (at + length > block.size()) return std::nullopt;
    if (record == 2 && dataset == 22)
      iptc.insert(kCGImagePropertyIPTCFixtureIdentifier, QString::fromUtf8(block.mid(at, length)));
    at += length;
  }
  return iptc;
}

// The IPTC dictionary of a JPEG's APP13 "Photoshop 3.0" segment (image resource 0x0404), every
// length checked against what holds it; nullopt when there is none or it is malformed.
std::optional<QVariantMap> CGImageSource_jpegIPTC(const QByteArray &data) {
  if (data.size() < 4 || quint8(data[0]) != 0xFF || quint8(data[1]) != 0xD8) return std::nullopt;
  qsizetype at = 2;
  while (at + 4 <= data.size()) {
    if (quint8(data[at]) != 0xFF) return std::nullopt;
    const int marker = quint8(data[at + 1]);
    if (marker == 0xFF) { // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt; // the scan: no more header segments
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const quint16 length = CGImageSource_be16(data, at + 2);
    if (length < 2 || at + 2 + length > data.size()) return std::nullopt;
    const QByteArray segment = data.mid(at + 4, length - 2);
    at += 2 + length;
    static const QByteArray photoshop("Photoshop 3.0\0", 14);
    if (marker != 0xED || !segment.startsWith(photoshop)) continue;
    qsizetype r = photoshop.size();
    while (r + 12 <= segment.size()) {
      if (segment.mid(r, 4) != "8BIM") return std::nullopt;
      const quint16 id = CGImageSource_be16(segment, r + 4);
      const int nameLength = quint8(segment[r + 6]);
      qsizetype p = r + 6 + ((1 + nameLength + 1) & ~1); // the name is padded to an even length
      if (p + 4 > segment.size()) return std::nullopt;
      const quint32 size = (quint32(quint8(segment[p])) << 24) | (quint32(quint8(segment[p + 1])) << 16) |
                           (quint32(quint8(segment[p + 2])) << 8) | quint32(quint8(segment[p + 3]));
      p += 4;
      if (size > quint32(segment.size() - p)) return std::nullopt;
      if (id == 0x0404) return CGImageSource_iptcRecords(segment.mid(p, qsizetype(size)));
      r = p + qsizetype(size) + (size & 1);
    }
  }
  return std::nullopt;
}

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
  QVariantMap properties{{kCGImagePropertyPixelWidth, size.width()},
                         {kCGImagePropertyPixelHeight, size.height()},
                         {kCGImagePropertyOrientation, exifOrientation(r.reader.transformation())}};
  if (index == 0 && m_type == kUTTypeJPEG) {
    QByteArray header = m_data.left(kCGImageSource_jpegHeaderLimit);
    if (!m_path.isEmpty()) {
      QFile file(m_path);
      if (file.open(QIODevice::ReadOnly)) header = file.read(kCGImageSource_jpegHeaderLimit);
    }
    if (auto iptc = CGImageSource_jpegIPTC(header); iptc && !iptc->isEmpty())
      properties.insert(kCGImagePropertyIPTCDictionary, *iptc);
  }
  return properties;
}

CGImageRef CGImageSource::image(size_t index) const {
  Reader r;
  if (index >= m_count || !open(r, index)) return nullptr;
  {
    std::lock_guard lock(m_mutex);
    m_lastDecodeSize = r.reader.size();
  }
  CGImageSource_noteIfCutShort(r.reader.format(), m_data, m_path);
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
  CGImageSource_noteIfCutShort(r.reader.format(), m_data, m_path);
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

#include "CGImageDestination.h"

#include "Foundation/NSLog.h"

#include <QBuffer>
#include <QDebug>
#include <QImageWriter>
#include <QPainter>

#include <mutex>

namespace {

QByteArray formatForType(const QString &type) {
  if (type == kUTTypeJPEG) return "jpeg";
  if (type == kUTTypePNG) return "png";
  if (type == kUTTypeGIF) return "gif";
  if (type == kUTTypeBMP) return "bmp";
  if (type == kUTTypeTIFF) return "tiff";
  if (type == kUTTypeICO) return "ico";
  return {};
}

} // namespace

CGImageDestination::CGImageDestination(QByteArray *data, QByteArray format, QString type, size_t count)
    : m_data(data), m_format(std::move(format)), m_type(std::move(type)), m_count(count) {}

void CGImageDestination::addImage(const CGImageRef &image, const QVariantMap &properties) {
  if (!image || m_finalized) return;
  m_images.emplace_back(image, properties);
}

bool CGImageDestination::finalize() {
  if (m_finalized) {
    qWarning("CGImageDestinationFinalize: already finalized");
    return false;
  }
  m_finalized = true;
  if (m_images.empty() || m_images.size() != m_count) {
    qWarning("CGImageDestinationFinalize: %zu of %zu images added", m_images.size(), m_count);
    return false;
  }
  if (m_images.size() > 1) {
    qWarning("CGImageDestinationFinalize: files of several images cannot be written");
    return false;
  }
  const auto &[image, properties] = m_images.front();
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, m_format);
  if (properties.contains(kCGImageDestinationLossyCompressionQuality)) {
    const double q = std::clamp(properties.value(kCGImageDestinationLossyCompressionQuality).toDouble(), 0.0, 1.0);
    writer.setQuality(int(std::lround(q * 100)));
  }
  for (auto it = properties.begin(); it != properties.end(); ++it) {
    if (it.key() == kCGImageDestinationLossyCompressionQuality) continue;
    static std::once_flag once;
    std::call_once(once, [&] {
      // A note of ours, said once in the log: no fault of the run.
      NSLog(QStringLiteral("CGImageDestination: only the lossy compression quality is applied; ignored: \"%@\""),
            it.key());
    });
  }
  QImage pixels = image->qImage();
  if (m_format == "jpeg" && pixels.hasAlphaChannel()) {
    // JPEG has no alpha: composite over black as the platform's encoder does.
    QImage flat(pixels.size(), QImage::Format_RGB32);
    flat.fill(Qt::black);
    QPainter(&flat).drawImage(0, 0, pixels);
    pixels = flat;
  }
  if (!writer.write(pixels)) {
    qWarning() << "CGImageDestinationFinalize: cannot write" << m_type << ":" << writer.errorString();
    return false;
  }
  if (m_data) *m_data = out;
  return true;
}

CGImageDestinationRef CGImageDestinationCreateWithData(QByteArray *data, const QString &type, size_t count,
                                                       const QVariantMap &) {
  const QByteArray format = formatForType(type);
  if (!data || count == 0 || format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format)) {
    qWarning() << "CGImageDestinationCreateWithData: cannot write" << type;
    return nullptr;
  }
  return std::make_shared<CGImageDestination>(data, format, type, count);
}

void CGImageDestinationAddImage(const CGImageDestinationRef &dest, const CGImageRef &image,
                                const QVariantMap &properties) {
  if (dest) dest->addImage(image, properties);
}

bool CGImageDestinationFinalize(const CGImageDestinationRef &dest) { return dest && dest->finalize(); }

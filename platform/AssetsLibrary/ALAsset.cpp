#include "ALAsset.h"

#include "AVFoundation/MediaBackend.h"
#include "AVFoundation/MediaBoxReader.h"
#include "CoreGraphics/CGImage.h"
#include "Services/ServiceRegistry.h"

#include <QImageReader>

ALAsset::ALAsset(NSURL url, const QString &path)
    : m_url(std::move(url)), m_representation(std::make_shared<ALAssetRepresentation>(path)) {}

QString ALAsset::type() const {
  std::lock_guard lock(m_mutex);
  if (!m_type) {
    if (m_representation->dimensions().isValid())
      m_type = ALAssetTypePhoto;
    else if (MediaBoxReader::indexOfFile(m_representation->path()))
      m_type = ALAssetTypeVideo;
    else
      m_type = ALAssetTypeUnknown;
  }
  return *m_type;
}

namespace {

// The square of `side` * 2 pixels from (x, y) at half its size, each pixel the mean of the four
// it stands for: a photo decoded at twice the thumbnail's size (the usual case) needs no general
// resampling, which would cost a grid's first frame as much again as its decodes.
QImage ALAsset_halvedSquare(const QImage &image, int x, int y, int side) {
  QImage half(side, side, image.format());
  for (int row = 0; row < side; ++row) {
    const auto *top = reinterpret_cast<const quint32 *>(image.constScanLine(y + 2 * row)) + x;
    const auto *bottom = reinterpret_cast<const quint32 *>(image.constScanLine(y + 2 * row + 1)) + x;
    auto *out = reinterpret_cast<quint32 *>(half.scanLine(row));
    for (int column = 0; column < side; ++column, top += 2, bottom += 2) {
      quint32 pixel = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const quint32 sum = ((top[0] >> shift) & 0xff) + ((top[1] >> shift) & 0xff) + ((bottom[0] >> shift) & 0xff) +
                            ((bottom[1] >> shift) & 0xff);
        pixel |= ((sum + 2) >> 2) << shift;
      }
      out[column] = pixel;
    }
  }
  return half;
}

QImage ALAsset_squareOf(const QImage &image) {
  if (image.isNull()) return {};
  const int side = std::min(image.width(), image.height());
  const int x = (image.width() - side) / 2, y = (image.height() - side) / 2;
  // Channels average alike only without alpha or with it premultiplied.
  if (side == 2 * ALAsset::kThumbnailPixels &&
      (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied))
    return ALAsset_halvedSquare(image, x, y, ALAsset::kThumbnailPixels);
  const QImage square = image.copy(x, y, side, side);
  return side > ALAsset::kThumbnailPixels
             ? square.scaled(ALAsset::kThumbnailPixels, ALAsset::kThumbnailPixels, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation)
             : square;
}

} // namespace

UIImagePtr ALAsset::thumbnail() const {
  const QString kind = type();
  std::lock_guard lock(m_mutex);
  if (!m_thumbnail) {
    QImage pixels;
    if (kind == ALAssetTypePhoto) {
      QImageReader reader(m_representation->path());
      reader.setAutoTransform(true);
      // Decoded at a bounded size: the grid never holds a full photo per cell.
      const QSize full = reader.size();
      if (!full.isValid() || double(full.width()) * double(full.height()) > kMaximumThumbnailSourcePixels) {
        m_thumbnail = nullptr;
        return nullptr;
      }
      if (std::min(full.width(), full.height()) > 2 * kThumbnailPixels) {
        const double factor = 2.0 * kThumbnailPixels / std::min(full.width(), full.height());
        reader.setScaledSize(QSize(std::max(1, int(full.width() * factor)), std::max(1, int(full.height() * factor))));
      }
      pixels = reader.read();
    } else if (kind == ALAssetTypeVideo) {
      NSErrorPtr error;
      pixels = platform::ServiceRegistry::service<MediaBackend>()->stillFrame(
          NSURL::fileURLWithPath(m_representation->path()), 0, CGSizeMake(2 * kThumbnailPixels, 2 * kThumbnailPixels),
          2.0, &error);
    }
    const QImage square = ALAsset_squareOf(pixels);
    m_thumbnail = square.isNull() ? nullptr : UIImage::imageWithCGImage(std::make_shared<CGImage>(square), 1);
  }
  return *m_thumbnail;
}

double ALAsset::duration() const {
  std::lock_guard lock(m_mutex);
  return m_duration;
}

void ALAsset::setDuration(double seconds) {
  std::lock_guard lock(m_mutex);
  m_duration = seconds;
}

QVariant ALAsset::valueForProperty(const QString &property) const {
  if (property == ALAssetPropertyType) return type();
  if (property == ALAssetPropertyDuration) return type() == ALAssetTypeVideo ? QVariant(duration()) : QVariant();
  if (property == ALAssetPropertyAssetURL) return QVariant::fromValue(m_url);
  return {};
}

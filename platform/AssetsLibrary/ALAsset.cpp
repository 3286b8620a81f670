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

QImage ALAsset_squareOf(const QImage &image) {
  if (image.isNull()) return {};
  const int side = std::min(image.width(), image.height());
  const QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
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

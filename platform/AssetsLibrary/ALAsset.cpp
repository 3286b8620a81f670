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

// The photo's centre square at the thumbnail's side, from a picture decoded as that square
// (or, where the reader could not, as the whole photo).
QImage ALAsset_squareOf(const QImage &image) {
  if (image.isNull()) return {};
  const int side = std::min(image.width(), image.height());
  const int x = (image.width() - side) / 2, y = (image.height() - side) / 2;
  // Channels average alike only without alpha or with it premultiplied.
  if (side == 2 * ALAsset::kThumbnailPixels &&
      (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied))
    return ALAsset_halvedSquare(image, x, y, ALAsset::kThumbnailPixels);
  const QImage square = side == image.width() && side == image.height() ? image : image.copy(x, y, side, side);
  return side > ALAsset::kThumbnailPixels
             ? square.scaled(ALAsset::kThumbnailPixels, ALAsset::kThumbnailPixels, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation)
             : square;
}

// Asks the reader for the centre square of a photo of `full` pixels, at a size it decodes
// cheaply that still holds the thumbnail's pixels. A JPEG decodes straight at 1/2, 1/4 or 1/8 of
// its size with libjpeg's fast transforms: the other eighths (5/8 for twice the thumbnail of a
// 640 x 480 photo) run plain ones and cost more than decoding it whole. Asked for a square of its
// own pixels at such a fraction, the reader decodes at that fraction only the rows down to the
// square's foot, so the smallest fraction still covering the thumbnail is taken. Other formats
// decode whole and are cut and scaled once.
void ALAsset_readCentreSquare(QImageReader &reader, const QSize &full) {
  const int side = std::min(full.width(), full.height());
  int fraction = 1;
  if (reader.format() == "jpeg")
    while (fraction < 8 && side / (2 * fraction) >= ALAsset::kThumbnailPixels)
      fraction *= 2;
  // Edges on whole multiples of the fraction, as the reader needs them to keep it.
  const int square = side - side % fraction;
  const int x = (full.width() - square) / 2 / fraction * fraction;
  const int y = (full.height() - square) / 2 / fraction * fraction;
  reader.setClipRect(QRect(x, y, square, square));
  if (fraction > 1 || square > ALAsset::kThumbnailPixels) {
    const int decoded = fraction > 1 ? square / fraction : ALAsset::kThumbnailPixels;
    reader.setScaledSize(QSize(decoded, decoded));
  }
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
      ALAsset_readCentreSquare(reader, full);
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

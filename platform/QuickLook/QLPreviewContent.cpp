#include "QLPreviewContent.h"

#include "Foundation/NSPathContainment.h"
#include "Foundation/NSPathUtilities.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace {
// Enough of the head to tell the kinds apart and to judge text.
constexpr qint64 QLPreviewContent_sniffBytes = 4096;

QByteArray QLPreviewContent_head(const QString &path, qint64 bytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(bytes);
}

bool QLPreviewContent_looksLikeText(const QByteArray &head, bool complete) {
  if (head.isEmpty()) return false;
  QByteArray sample = head;
  // A multi-byte character cut by the sniff window is no fault of the file.
  if (!complete) {
    int cut = 0;
    while (cut < 4 && cut < sample.size() && (uchar(sample.at(sample.size() - 1 - cut)) & 0xC0) == 0x80)
      ++cut;
    if (cut < sample.size() && (uchar(sample.at(sample.size() - 1 - cut)) & 0xC0) == 0xC0) sample.chop(cut + 1);
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(sample);
  if (decoder.hasError()) return false;
  for (const QChar c : text) {
    const ushort u = c.unicode();
    if (u < 0x20 && u != '\n' && u != '\r' && u != '\t' && u != '\f') return false;
    if (u == 0x7F) return false;
  }
  return true;
}
} // namespace

namespace QLPreviewContent {

QLPreviewContentKind kindOfItemAtURL(const NSURL &url) {
  if (url.isNil() || !url.isFileURL()) return QLPreviewContentKind::None;
  const QString path = url.path();
  if (!platform::isInsideFolder(path, platform::dataDirectory())) return QLPreviewContentKind::None;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QLPreviewContentKind::None;
  const qint64 size = file.size();
  const QByteArray head = file.read(QLPreviewContent_sniffBytes);
  file.close();
  // The header may follow a little junk, as readers allow.
  if (head.left(1024).contains("%PDF-")) return QLPreviewContentKind::PDF;
  QBuffer buffer;
  buffer.setData(head);
  buffer.open(QIODevice::ReadOnly);
  if (!QImageReader::imageFormat(&buffer).isEmpty()) return QLPreviewContentKind::Image;
  if (QLPreviewContent_looksLikeText(head, size <= QLPreviewContent_sniffBytes)) return QLPreviewContentKind::Text;
  return QLPreviewContentKind::None;
}

UIImagePtr uprightImageAtURL(const NSURL &url, int maxPixels) {
  if (url.isNil() || !platform::isInsideFolder(url.path(), platform::dataDirectory())) return nullptr;
  QImageReader reader(url.path());
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (size.isValid()) {
    // The orientation may swap the sides; the limit holds for both.
    const int longest = std::max(size.width(), size.height());
    if (longest > maxPixels) {
      size.scale(maxPixels, maxPixels, Qt::KeepAspectRatio);
      reader.setScaledSize(size);
    }
  }
  QImage image = reader.read();
  if (image.isNull()) return nullptr;
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(std::move(image)));
}

QString textAtURL(const NSURL &url, qint64 maxBytes) {
  if (url.isNil() || !platform::isInsideFolder(url.path(), platform::dataDirectory())) return {};
  QStringDecoder decoder(QStringDecoder::Utf8);
  return decoder.decode(QLPreviewContent_head(url.path(), maxBytes));
}

CGSize boundedPagePixels(const CGSize &points, CGFloat width, CGFloat scale, int maxPixels, qint64 maxArea) {
  if (points.width <= 0 || points.height <= 0 || width <= 0 || scale <= 0) return CGSizeZero;
  CGFloat w = width * scale, h = w * points.height / points.width;
  CGFloat factor = std::min({CGFloat(1), maxPixels / w, maxPixels / h});
  if (w * h * factor * factor > CGFloat(maxArea)) factor = std::sqrt(CGFloat(maxArea) / (w * h));
  w = std::max(CGFloat(1), std::floor(w * factor));
  h = std::max(CGFloat(1), std::floor(h * factor));
  return CGSizeMake(w, h);
}

} // namespace QLPreviewContent

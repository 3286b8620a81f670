#include "ALAssetRepresentation.h"

#include "CoreGraphics/CGImageProperties.h"
#include "CoreGraphics/CGImageSource.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

#include <algorithm>
#include <cerrno>

ALAssetRepresentation::ALAssetRepresentation(const QString &path) : m_path(path), m_size(QFileInfo(path).size()) {}

ALAssetRepresentation::~ALAssetRepresentation() = default;

QString ALAssetRepresentation::filename() const { return QFileInfo(m_path).fileName(); }

long long ALAssetRepresentation::size() const { return m_size; }

NSUInteger ALAssetRepresentation::getBytes(char *buffer, long long offset, NSUInteger length, NSErrorPtr *error) {
  std::lock_guard lock(m_mutex);
  auto failed = [&](const QString &reason) -> NSUInteger {
    if (error)
      *error = NSError::errorWithDomain(NSPOSIXErrorDomain, EIO,
                                        {{NSLocalizedDescriptionKey, QStringLiteral("The asset cannot be read.")},
                                         {NSLocalizedFailureReasonErrorKey, reason}});
    return 0;
  };
  if (offset < 0) return failed(QStringLiteral("negative offset"));
  if (!m_file) {
    auto file = std::make_unique<QFile>(m_path);
    if (!file->open(QIODevice::ReadOnly)) return failed(file->errorString());
    m_file = std::move(file);
  }
  if (length == 0 || offset >= m_size) return 0;
  if (!m_file->seek(offset)) return failed(m_file->errorString());
  const qint64 got = m_file->read(buffer, qint64(std::min<long long>((long long)length, m_size - offset)));
  if (got < 0) return failed(m_file->errorString());
  return NSUInteger(got);
}

NSURL ALAssetRepresentation::url() const { return NSURL::fileURLWithPath(m_path); }

QSize ALAssetRepresentation::dimensions() const {
  QImageReader reader(m_path);
  reader.setAutoTransform(false);
  return reader.canRead() ? reader.size() : QSize();
}

CGImageRef ALAssetRepresentation::fullResolutionImage() const {
  QImageReader reader(m_path);
  reader.setAutoTransform(false);
  QImage image = reader.read();
  if (image.isNull()) return nullptr;
  return std::make_shared<CGImage>(std::move(image));
}

UIImageOrientation ALAssetRepresentation::orientation() const {
  const CGImageSourceRef source = CGImageSourceCreateWithURL(QUrl::fromLocalFile(m_path), {});
  if (!source) return UIImageOrientationUp;
  return UIImageOrientationFromEXIF(
      CGImageSourceCopyPropertiesAtIndex(source, 0, {}).value(kCGImagePropertyOrientation).toInt());
}

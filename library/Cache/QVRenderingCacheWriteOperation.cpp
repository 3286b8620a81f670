#include "QVRenderingCacheWriteOperation.h"

#include "Cache/QVPersistentCacheManager.h"
#include "CoreGraphics/CGImageProperties.h"
#include "Foundation/NSException.h"
#include "Foundation/NSThread.h"
#include "Logging/QVLogger.h"

namespace {
const QString kIllegalState = QStringLiteral("NSIllegalState");
} // namespace

QVRenderingCacheWriteOperation::QVRenderingCacheWriteOperation(const UIImagePtr &image, const QString &key,
                                                               int32_t format, const QString &persistentCachePath)
    : m_image(image), m_key(key), m_format(format), m_path(persistentCachePath) {
  if (m_key.isEmpty())
    NSException::raise(kIllegalState, QStringLiteral("QVRenderingCacheWriteOperation does not have _key"));
  if (!m_image)
    NSException::raise(kIllegalState, QStringLiteral("QVRenderingCacheWriteOperation does not have _image"));
  if (m_path.isNull())
    NSException::raise(kIllegalState,
                       QStringLiteral("QVRenderingCacheWriteOperation does not have _persistentCachePath"));
}

QString QVRenderingCacheWriteOperation::mimeForQVRenderingCacheSerializeFormat(int32_t format) {
  switch (format) {
  case kFormatPNG: return QStringLiteral("image/png");
  case kFormatJPEG: return QStringLiteral("image/jpeg");
  case kFormatARGB1555: return QStringLiteral("image/argb1555");
  default: QVLog("Unexpected Serialization Format: %d", format); return QString();
  }
}

void QVRenderingCacheWriteOperation::main() {
  if (isCancelled() || m_format == kFormatMemoryOnly) return;
  if (const auto thread = NSThread::currentThread()) thread->setThreadPriority(0.1);
  const QString mimeType = mimeForQVRenderingCacheSerializeFormat(m_format);
  auto &manager = QVPersistentCacheManager::sharedInstance();
  const QVPersistentCachePtr cache = manager.cacheForPath(m_path, 0);
  try {
    // The quality applies to JPEG rows; the other encodings ignore it.
    const QVariantMap properties{{kCGImageDestinationLossyCompressionQuality, double(m_compressionQuality)}};
    if (cache && !isCancelled() && !cache->hasItemForKey(m_key) && m_image && !mimeType.isEmpty() && !isCancelled() &&
        !cache->insertCGImage(m_image->CGImage(), m_key, mimeType, properties))
      QVLog("Could not write the image of %@ into %@", m_key, m_path);
  } catch (const NSException &exception) {
    QVLog("Could not write the image of %@ into %@: %@", m_key, m_path, exception.reason());
  }
  manager.purgeFromCache(m_path);
  m_image.reset();
}

QString QVRenderingCacheWriteOperation::description() const {
  return QStringLiteral("<QVRenderingCacheWriteOperation: %1> [Image: %2] [AssetID: (null)] [Key: %3]")
      .arg(QVLogAddress(this), QVLogAddress(m_image.get()), m_key);
}

#include "LMRDiskCacheDataSource.h"

#include "LMRCacheLayerName.h"

#include "Foundation/NSData.h"
#include "Foundation/NSDataDigest.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"

#include <algorithm>
#include <vector>

namespace {
const QString kCacheFileSuffix = QStringLiteral("_JCACHE");

bool isPlainFolderName(const QString &name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
         name != QLatin1String("..");
}
} // namespace

LMRDiskCacheDataSource::LMRDiskCacheDataSource(const QString &directory, qint64 byteLimit)
    : m_byteLimit(byteLimit), m_name(LMRCacheLayerName(QStringLiteral("com.zelvar.gryphel.diskCache_"))),
      m_queue(dispatch_queue_create(m_name.toUtf8().constData(), DISPATCH_QUEUE_CONCURRENT)) {
  if (!isPlainFolderName(directory)) {
    NSLog("LMRDiskCacheDataSource: refusing the folder name %@", directory);
    return;
  }
  m_cacheDirectory = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true).value(0) +
                     QLatin1Char('/') + directory;
  const auto files = NSFileManager::defaultManager();
  NSErrorPtr error;
  if (!files->fileExistsAtPath(m_cacheDirectory) && !files->createDirectoryAtPath(m_cacheDirectory, true, {}, &error))
    NSLog("LMRDiskCacheDataSource: cannot make %@: %@", m_cacheDirectory, error ? error->description() : QString());
}

QString LMRDiskCacheDataSource::pathForKey(const QString &key) const {
  if (m_cacheDirectory.isEmpty()) return {};
  const QString hash = QString::fromLatin1(NSDataDigest::MD5(key.toUtf8()).toHex());
  return QStringLiteral("%1/%2%3").arg(m_cacheDirectory, hash, kCacheFileSuffix);
}

void LMRDiskCacheDataSource::write(const QByteArray &data, const QString &path) {
  NSErrorPtr error;
  // The caches folder may have been emptied since the cache was made (a clean-up, a new data folder).
  const auto files = NSFileManager::defaultManager();
  if (!m_cacheDirectory.isEmpty() && !files->fileExistsAtPath(m_cacheDirectory) &&
      !files->createDirectoryAtPath(m_cacheDirectory, true, {}, &error)) {
    NSLog("LMRDiskCacheDataSource: cannot make %@: %@", m_cacheDirectory, error ? error->description() : QString());
    return;
  }
  if (!NSData::writeToFile(data, path, NSDataWritingAtomic, &error)) {
    NSLog("LMRDiskCacheDataSource: cannot write a cache file: %@", error ? error->description() : QString());
    return;
  }
  if (m_byteLimit > 0) trimToLimit(path);
}

void LMRDiskCacheDataSource::trimToLimit(const QString &keptPath) {
  struct File {
    QString path;
    double written;
    qint64 size;
  };
  const auto files = NSFileManager::defaultManager();
  const auto names = files->contentsOfDirectoryAtPath(m_cacheDirectory);
  if (!names) return;
  std::vector<File> cacheFiles;
  qint64 total = 0;
  for (const auto &name : *names) {
    if (!name.endsWith(kCacheFileSuffix)) continue;
    const QString path = m_cacheDirectory + QLatin1Char('/') + name;
    const auto attributes = files->attributesOfItemAtPath(path);
    if (!attributes) continue;
    const qint64 size = attributes->value(NSFileSize).toLongLong();
    const double written = attributes->value(NSFileModificationDate).value<NSDate>().timeIntervalSinceReferenceDate();
    cacheFiles.push_back({path, written, size});
    total += size;
  }
  if (total <= m_byteLimit) return;
  std::sort(cacheFiles.begin(), cacheFiles.end(), [](const File &a, const File &b) {
    return a.written != b.written ? a.written < b.written : a.path < b.path;
  });
  for (const auto &file : cacheFiles) {
    if (total <= m_byteLimit) break;
    if (file.path == keptPath) continue;
    if (files->removeItemAtPath(file.path)) total -= file.size;
  }
}

QByteArray LMRDiskCacheDataSource::getDataWithKey(const QString &key) {
  const QString path = pathForKey(key);
  QByteArray data;
  if (!path.isEmpty())
    dispatch_sync(m_queue, [&] {
      if (!NSFileManager::defaultManager()->fileExistsAtPath(path)) return;
      NSErrorPtr error;
      if (const auto contents = NSData::dataWithContentsOfFile(path, &error))
        data = contents->isNull() ? QByteArray("") : *contents;
      else
        NSLog("LMRDiskCacheDataSource: cannot read a cache file: %@", error ? error->description() : QString());
    });
  if (!data.isNull()) return data;
  const auto next = nextDataSource();
  if (!next) return {};
  data = next->getDataWithKey(key);
  if (!data.isNull() && !path.isEmpty()) dispatch_barrier_sync(m_queue, [&] { write(data, path); });
  return data;
}

void LMRDiskCacheDataSource::setDataWithKey(const QByteArray &data, const QString &key) {
  if (data.isNull()) return;
  const QString path = pathForKey(key);
  if (!path.isEmpty()) dispatch_barrier_sync(m_queue, [&] { write(data, path); });
  storeBelowLater(data, key);
}

void LMRDiskCacheDataSource::clearCache() {
  if (m_cacheDirectory.isEmpty()) return;
  dispatch_barrier_sync(m_queue, [&] {
    const auto files = NSFileManager::defaultManager();
    const auto names = files->contentsOfDirectoryAtPath(m_cacheDirectory);
    if (!names) return;
    for (const auto &name : *names) {
      const QString path = m_cacheDirectory + QLatin1Char('/') + name;
      if (path.contains(kCacheFileSuffix)) (void)files->removeItemAtPath(path);
    }
  });
}

int32_t LMRDiskCacheDataSource::size() {
  int32_t count = 0;
  dispatch_sync(m_queue, [&] {
    const auto files = NSFileManager::defaultManager();
    if (m_cacheDirectory.isEmpty() || !files->fileExistsAtPath(m_cacheDirectory)) return;
    const auto names = files->contentsOfDirectoryAtPath(m_cacheDirectory);
    count = names ? int32_t(names->size()) : -1;
  });
  return count;
}

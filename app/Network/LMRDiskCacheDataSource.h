#pragma once
// The disk layer: one file per key in a directory of the user's caches directory, named by the
// MD5 of the key and "_JCACHE", holding the bytes unchanged (written atomically). With a byte
// limit, the files written longest ago are deleted once the cache files pass it (never the file
// just written).

#include "LMRStackableCacheDataSource.h"

#include "Foundation/dispatch.h"

#include <mutex>

class LMRDiskCacheDataSource;
using LMRDiskCacheDataSourcePtr = std::shared_ptr<LMRDiskCacheDataSource>;

class LMRDiskCacheDataSource : public LMRStackableCacheDataSource {
public:
  // `directory` must be a plain folder name; the folder is made when missing.
  explicit LMRDiskCacheDataSource(const QString &directory, qint64 byteLimit = 0);

  QByteArray getDataWithKey(const QString &key) override;
  void setDataWithKey(const QByteArray &data, const QString &key) override;
  // Deletes the "_JCACHE" files only.
  void clearCache() override;
  // Every file of the folder; 0 without folder, -1 when it cannot be listed.
  int32_t size() override;

  const QString &cacheDirectory() const { return m_cacheDirectory; }
  const QString &name() const { return m_name; }
  // The file of a key.
  QString pathForKey(const QString &key) const;

private:
  // Both in an exclusive pass.
  void write(const QByteArray &data, const QString &path);
  void trimToLimit(const QString &keptPath);

  qint64 m_byteLimit;
  QString m_name;
  QString m_cacheDirectory;
  dispatch_queue_t m_queue;
};

#pragma once
// The memory layer: key → bytes. Without a byte limit entries stay until cleared; with one, the
// entries written longest ago go first once the bytes held pass it (the entry just stored stays).
// Reads run side by side on the layer's concurrent queue; writes run alone.

#include "LMRStackableCacheDataSource.h"

#include "Foundation/dispatch.h"

#include <QHash>
#include <QStringList>

#include <mutex>

class LMRMemoryCacheDataSource;
using LMRMemoryCacheDataSourcePtr = std::shared_ptr<LMRMemoryCacheDataSource>;

class LMRMemoryCacheDataSource : public LMRStackableCacheDataSource {
public:
  explicit LMRMemoryCacheDataSource(qint64 byteLimit = 0);

  QByteArray getDataWithKey(const QString &key) override;
  void setDataWithKey(const QByteArray &data, const QString &key) override;
  void clearCache() override;
  int32_t size() override;

  // "com.zelvar.gryphel.memoryCache_" and 32 random letters and digits.
  const QString &name() const { return m_name; }

private:
  QString m_name;
  dispatch_queue_t m_queue;
  void insert(const QString &key, const QByteArray &data); // in an exclusive pass

  qint64 m_byteLimit;
  QHash<QString, QByteArray> m_entries;
  QStringList m_writeOrder;
  qint64 m_bytes = 0;
};

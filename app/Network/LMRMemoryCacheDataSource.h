#pragma once
// The memory layer: key → bytes, no limit and no eviction (entries stay until cleared). Reads run
// side by side on the layer's concurrent queue; writes run alone.

#include "LMRStackableCacheDataSource.h"

#include "Foundation/dispatch.h"

#include <QHash>

#include <mutex>

class LMRMemoryCacheDataSource;
using LMRMemoryCacheDataSourcePtr = std::shared_ptr<LMRMemoryCacheDataSource>;

class LMRMemoryCacheDataSource : public LMRStackableCacheDataSource {
public:
  LMRMemoryCacheDataSource();

  QByteArray getDataWithKey(const QString &key) override;
  void setDataWithKey(const QByteArray &data, const QString &key) override;
  void clearCache() override;
  int32_t size() override;

  // "com.zelvar.gryphel.memoryCache_" and 32 random letters and digits.
  const QString &name() const { return m_name; }

private:
  QString m_name;
  dispatch_queue_t m_queue;
  QHash<QString, QByteArray> m_entries;
};

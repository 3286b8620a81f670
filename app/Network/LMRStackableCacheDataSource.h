#pragma once
// One layer of a stackable cache: it answers from its own store and, on a miss, from the layer
// below, keeping what it got; a write goes into this layer and afterwards, in the background,
// into the layer below.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

class LMRStackableCacheDataSource;
using LMRStackableCacheDataSourcePtr = std::shared_ptr<LMRStackableCacheDataSource>;

class LMRStackableCacheDataSource {
public:
  virtual ~LMRStackableCacheDataSource() = default;

  // The bytes under the key, from this layer or from below; null when none.
  virtual QByteArray getDataWithKey(const QString &key) = 0;
  // Null bytes store nothing.
  virtual void setDataWithKey(const QByteArray &data, const QString &key) = 0;
  virtual void clearCache() = 0;
  // Empties the layer directly below (one level), then this one.
  virtual void clearAllCaches();
  // Entries of this layer.
  virtual int32_t size() = 0;
  virtual LMRStackableCacheDataSourcePtr nextDataSource() const;
  virtual void setNextDataSource(const LMRStackableCacheDataSourcePtr &next);

protected:
  // Hands the bytes to the layer below on a background queue (nothing once that layer is gone).
  void storeBelowLater(const QByteArray &data, const QString &key) const;

private:
  mutable std::mutex m_nextLock;
  LMRStackableCacheDataSourcePtr m_next;
};

#pragma once
// A key-value store on disk for blobs and images: one SQLite file per cache, one row per item.
// Images are kept encoded (JPEG, PNG) or as raw 16-bit pixels that become an image again without
// decoding.
// Keys known to be absent are remembered, reads are recorded in memory and their access dates
// written in one batch by the maintenance pass, which also removes rows unread for a day while the
// recorded size exceeds the maximum. The passes run on the cache's own serial queue, whichever
// thread opened it. Any thread may call it. SQLite failures are caught here,
// logged, and answered as a miss or a failed write.

#include "CoreGraphics/CGImage.h"
#include "Database/QVAdminTable.h"
#include "Database/QVDatabaseHandle.h"
#include "Foundation/NSObjCRuntime.h"
#include "Foundation/dispatch.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class QVPersistentCache : public std::enable_shared_from_this<QVPersistentCache> {
public:
  // Opens (or creates) the cache file; a maximum size of 0 means no limit and no clean-up. Always
  // yields a cache: a file that is not a usable cache database is replaced by a new one, and when
  // no file can be opened at all the cache stores nothing and misses every lookup.
  QVPersistentCache(const QString &path, uint32_t maxSize);
  ~QVPersistentCache();
  QVPersistentCache(const QVPersistentCache &) = delete;
  QVPersistentCache &operator=(const QVPersistentCache &) = delete;

  const QString &path() const { return m_path; }
  bool isConnected() const { return m_handle != nullptr; }

  // Storing. The data must not be null ("nil data"); a null MIME type is stored as NULL.
  [[nodiscard]] bool insertData(const QByteArray &data, const QString &key, const QString &mimeType);
  [[nodiscard]] bool replaceDataForKey(const QString &key, const QByteArray &data, const QString &mimeType);
  // "image/jpeg" and "image/png" store the image encoded with the encoder properties (a null image
  // raises "NULL image ref data"); any other type stores it raw as "image/argb1555" pixels, without
  // scale or properties. Answers whether the row was written.
  [[nodiscard]] bool insertCGImage(const CGImageRef &image, const QString &key, const QString &mimeType, CGFloat scale,
                                   const QVariantMap &properties);
  [[nodiscard]] bool insertCGImage(const CGImageRef &image, const QString &key, const QString &mimeType,
                                   const QVariantMap &properties) {
    return insertCGImage(image, key, mimeType, 1.0, properties);
  }
  [[nodiscard]] bool insertCGImage(const CGImageRef &image, const QString &key, const QString &mimeType) {
    return insertCGImage(image, key, mimeType, 1.0, {});
  }
  [[nodiscard]] bool insertCGImage(const CGImageRef &image, const QString &key) { return _insertCGImage(image, key); }
  // The raw row: 16-bit little-endian pixels (5 bits per component, top bit unused), each row
  // padded to a multiple of 16 bytes.
  [[nodiscard]] bool _insertCGImage(const CGImageRef &image, const QString &key);

  // Reading.
  bool hasItemForKey(const QString &key);
  // The data of the first row with both the key and the MIME type; null when there is none.
  QByteArray dataForKey(const QString &key, const QString &mimeType);
  QByteArray dataForKey(const QString &key);
  // A new image of the key's first row (raw pixels shared with the row's data, not copied), or
  // null. `size` receives the row's resource size, `scale` its scale (0 for raw rows).
  CGImageRef copyCGImageForKey(const QString &key, NSInteger *size = nullptr, CGFloat *scale = nullptr);
  // 0 for a null key; NSNotFound when no row matches or the query fails.
  NSUInteger resourceSizeForKey(const QString &key);
  // key, accessDate, width, height, mimeType, scale, resourceSize of the first row; empty when none.
  QVariantMap metadataForKey(const QString &key);
  QVariantList allKeys();
  QString largestImageKeyWithRootKey(const QString &rootKey);
  QVariantList itemsForMimeType(const QString &mimeType);
  NSInteger version();

  // Deleting. Each answers false when a statement failed (already logged).
  [[nodiscard]] bool deleteItemForKey(const QString &key);
  [[nodiscard]] bool deleteItemsWithKeyLike(const QString &pattern);
  // Every row whose key begins with the prefix (ASCII case ignored unless enabled); "%" and "_" in
  // the prefix match only themselves. An empty prefix matches every row.
  [[nodiscard]] bool deleteItemsWithKeyPrefix(const QString &prefix);
  // Patterns are SQL LIKE patterns, used unchanged (ASCII case ignored unless enabled).
  [[nodiscard]] bool deleteItemsWithAllKeysContaining(const QStringList &patterns);
  [[nodiscard]] bool deleteItemsForMimeType(const QString &mimeTypePrefix);
  [[nodiscard]] bool clear();

  [[nodiscard]] bool enableCaseSensitiveLike();
  // Accepted and ignored: the last-access date is written only when the cache opens.
  void setLastAccessDate(const std::optional<NSDate> &) {}

  // The recorded total size of the stored items, in bytes.
  uint32_t cacheSize() const { return m_cacheSize.load(); }
  uint32_t maxSize() const { return m_maxSize; }
  void _setCacheSize();
  uint32_t _cacheSize();

  // The maintenance pass: writes the batched access dates and, over the maximum size, cleans up.
  // Runs on the cache's queue (after any pass already waiting there); answers when it is done.
  void _updateCaches();
  // The serial queue of the maintenance passes.
  const dispatch_queue_t &queue() const { return m_queue; }
  // Removes rows unread for a day (of MIME types beginning with the prefix, or all) in table order
  // until the recorded size is below the maximum, then compacts the file.
  void _LRUCleanupForMimeType(const QString &mimeTypePrefix = QString());
  // Rows read since the last maintenance pass.
  qsizetype accessedIdCount() const;

private:
  void open();
  void scheduleMaintenance();
  void runMaintenancePass();
  // Deletes the rows matching "key like ?" for any of the patterns, with the given LIKE clause tail.
  bool deleteItemsWithKeysLike(const QStringList &patterns, const QString &likeTail);
  // Writes an image row; the size grows by the data's length and the key stops being unknown.
  bool insertImageRow(const QString &sql, const QVariantList &arguments, qsizetype length);
  bool openHandle();
  void discardFile();
  [[nodiscard]] bool _createStorageForDb(QVDatabaseHandle &handle, QVAdminTable &admin);
  bool runWrite(const QString &sql, const QVariantList &arguments, const char *failureFormat);
  // Runs "<prefix> (?,?,...)" over the ids in chunks below SQLite's limit, `leading` first in each.
  // Answers how many ids were handled before a chunk failed.
  qsizetype runInChunks(const QString &prefix, const QVariantList &leading, const QVariantList &ids);
  void addToCacheSize(qint64 delta);

  bool _unknownKeysContainsObject(const QString &key) const;
  // Inserts so far. A miss passes the count it saw before its query: an insert of the key that
  // landed meanwhile must not be hidden by a late mark.
  uint64_t _unknownKeysGeneration() const;
  void _unknownKeysAddObject(const QString &key, std::optional<uint64_t> seenGeneration = std::nullopt);
  void _unknownKeysRemoveObject(const QString &key);
  void _accessedIdsAddObject(qint64 pk);
  void _accessedIdsRemoveObjects(const QSet<qint64> &ids);
  void _accessedIdsRemoveAllObjects();
  // Answers whether any row of the key exists; empty when the query failed.
  std::optional<bool> keyHasRows(const QString &key);

  const QString m_path;
  const uint32_t m_maxSize;
  std::shared_ptr<QVDatabaseHandle> m_handle;
  std::unique_ptr<QVAdminTable> m_admin;
  std::atomic<uint32_t> m_cacheSize{0};

  mutable std::mutex m_accessedIdsLock;
  QSet<qint64> m_accessedIds;
  mutable std::mutex m_unknownKeysLock;
  QSet<QString> m_unknownKeys;
  uint64_t m_insertGeneration = 0; // under the unknown-keys lock

  // The maintenance timer reaches the cache through this, so that it never outlives it (the cache
  // may live on the stack, so it cannot be reached weakly).
  struct MaintenanceTarget {
    std::mutex mutex;
    QVPersistentCache *cache = nullptr;
  };
  std::shared_ptr<MaintenanceTarget> m_maintenanceTarget;
  dispatch_queue_t m_queue = dispatch_queue_create("com.zelvar.corvanemobile.qvpersistentcache");
  dispatch_source_t m_maintenanceTimer;
};

using QVPersistentCachePtr = std::shared_ptr<QVPersistentCache>;

#pragma once
// Images that are expensive to make (thumbnails of documents, pages, covers), kept in memory and in
// one persistent cache file, and made on demand by render operations: one serial queue for renders
// at the master size or wider, one for smaller renders (so small thumbnails go on while a master is
// made), and one for writes started from the main thread. Made with std::make_shared.

#include "Cache/QVMemoryCache.h"
#include "Cache/QVPersistentCache.h"
#include "Cache/QVRenderingCacheOperation.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSOperation.h"
#include "UIKit/UIImage.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QVBaseRenderingCache {
public:
  virtual ~QVBaseRenderingCache() = default;
  virtual void enqueueRenderingCacheOperation(const QVRenderingCacheOperationPtr &operation) = 0;
  virtual void cancelRenderingCacheOperations() = 0;
  virtual void cancelRenderingCacheOperationsForTarget(const QVRenderingCacheTarget *target) = 0;
  virtual void cancelRenderingCacheOperationsForTarget(const QVRenderingCacheTarget *target,
                                                       const QVRenderingCacheContext &context) = 0;
  virtual CGSize masterImageSize() const = 0;
  virtual void setMasterImageSize(CGSize size) = 0;
};

class QVRenderingCache : public QVBaseRenderingCache {
public:
  static constexpr int32_t kCacheVersion = 3;

  // The file is <Caches>/QVRenderingCache/ic-<identifier>.3.cache. Raises
  // NSInternalInconsistencyException when the directory cannot be made, NSInvalidArgumentException
  // for an identifier that is not a plain file-name part. A memory size below 1 keeps no memory
  // level.
  QVRenderingCache(const QString &identifier, int32_t memorySize);
  ~QVRenderingCache() override;
  QVRenderingCache(const QVRenderingCache &) = delete;
  QVRenderingCache &operator=(const QVRenderingCache &) = delete;

  void enqueueRenderingCacheOperation(const QVRenderingCacheOperationPtr &operation) override;
  void cancelRenderingCacheOperations() override;
  void cancelRenderingCacheOperationsForTarget(const QVRenderingCacheTarget *target) override;
  void cancelRenderingCacheOperationsForTarget(const QVRenderingCacheTarget *target,
                                               const QVRenderingCacheContext &context) override;
  CGSize masterImageSize() const override;
  void setMasterImageSize(CGSize size) override;

  void cancelRenderingCacheOperationsInQueue(const NSOperationQueuePtr &queue);
  void cancelRenderingCacheOperationsInQueue(const NSOperationQueuePtr &queue, const QVRenderingCacheTarget *target);
  void cancelRenderingCacheOperationsInQueue(const NSOperationQueuePtr &queue, const QVRenderingCacheTarget *target,
                                             const QVRenderingCacheContext &context);
  QVRenderingCacheOperationPtr findRenderingCacheOperationWithStorageKey(const QString &key,
                                                                         const QVRenderingCacheTarget *target,
                                                                         QVRenderingCacheSelector selector,
                                                                         const QVRenderingCacheContext &context);
  QVRenderingCacheOperationPtr findRenderingCacheOperationInQueue(const NSOperationQueuePtr &queue, const QString &key,
                                                                  const QVRenderingCacheTarget *target,
                                                                  QVRenderingCacheSelector selector,
                                                                  const QVRenderingCacheContext &context);
  std::vector<QVRenderingCacheOperationPtr> renderingCacheOperationsForSize(CGSize size);
  // The page-number callback when the target implements it, else the two-argument one.
  static QVRenderingCacheSelector selectorForTarget(const QVRenderingCacheTarget *target);

  // "p%08lu".
  static QString keyPrefixForPage(NSUInteger page);
  // "<prefix>;<asset>;<width>x<height>" (six digits each), or "<prefix>;<asset>" for the zero size.
  static QString keyForAssetID(const QString &assetID, const QString &prefix, CGSize size);

  // Into memory, and (unless the format is memory-only) into the file: queued from the main
  // thread, at once on any other.
  void storeImage(const UIImagePtr &image, const QString &key, CGSize size, int32_t format);
  // Whether the file has a row of the key (the memory level is not asked).
  bool hasImageForKey(const QString &key);
  UIImagePtr fetchImageForKey(const QString &key, bool canAcceptSurfaceBacked);
  UIImagePtr fetchImageForKey(const QString &key) { return fetchImageForKey(key, true); }
  UIImagePtr fetchImageForAssetID(const QString &assetID, const QString &prefix, CGSize size);
  // Cancels every render, empties memory and the file.
  void clear();
  CGSize scaleAdjustedImageSize(CGSize size) const;

  virtual int32_t serializeFormat() const { return 1; }
  int32_t cacheVersion() const { return kCacheVersion; }
  const QString &cachePrefix() const { return m_cachePrefix; }
  QString cacheDirectory() const;
  QString persistentCacheFileName() const;
  QString persistentCachePath() const;
  void setPersistentCachePath(const QString &path);
  const QString &identifier() const { return m_identifier; }

  // Cancels pending writes and empties the memory level; renders go on.
  void qvRenderingCacheDidReceiveMemoryWarning(const NSNotification &notification);

  // The queues, made on first use.
  NSOperationQueuePtr masterRenderQueue();
  NSOperationQueuePtr smallerRenderQueue();
  const NSOperationQueuePtr &writeQueue() const { return m_writeQueue; }
  const std::shared_ptr<QVMemoryCache<UIImage>> &memoryCache() const { return m_memoryCache; }

protected:
  // Subclasses name their own directory below Caches.
  QVRenderingCache(const QString &cachePrefix, const QString &identifier, int32_t memorySize);

private:
  // Whether an operation matches a cancel or a search.
  using Match = std::function<bool(const QVRenderingCacheOperation &)>;
  void cancelMatching(const NSOperationQueuePtr &queue, const Match &match, bool clearCache);
  std::vector<NSOperationQueuePtr> existingRenderQueues() const;

  const QString m_cachePrefix;
  const QString m_identifier;
  mutable std::mutex m_mutex; // master size, path, queues made on first use
  CGSize m_masterImageSize;
  QString m_persistentCachePath;
  NSOperationQueuePtr m_masterRenderQueue;
  NSOperationQueuePtr m_smallerRenderQueue;
  const NSOperationQueuePtr m_writeQueue;
  std::shared_ptr<QVMemoryCache<UIImage>> m_memoryCache;
  QVPersistentCachePtr m_persistentCache;
  CGFloat m_scale = 1;
  bool m_scaleNeeded = false;
  NSNotificationObserverToken m_memoryWarningObserver;
};
using QVRenderingCachePtr = std::shared_ptr<QVRenderingCache>;

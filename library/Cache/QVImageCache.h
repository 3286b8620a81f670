#pragma once
// Decoded images under string keys in two levels: memory (bounded by a byte budget) over one
// persistent cache file per instance, shared through the persistent cache manager. Also makes and
// keeps sized variants, downloads images, and compares two images by their brightness histograms.
// Any thread may call it; instances are made only by the factories (background work refers to
// them weakly).

#include "Cache/QVMemoryCache.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSCache.h"
#include "Foundation/NSObjCRuntime.h"
#include "Foundation/NSURL.h"
#include "Foundation/dispatch.h"
#include "Runtime/QVFactoryToken.h"
#include "UIKit/UIImage.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QVPersistentCache;

class QVImageCache;
using QVImageCachePtr = std::shared_ptr<QVImageCache>;

class QVImageCache : public std::enable_shared_from_this<QVImageCache> {
  using Token = QVFactoryToken<QVImageCache>;

public:
  using ImageBlock = std::function<void(const UIImagePtr &image, const QString &key)>;
  using SizedImageBlock = std::function<void(const UIImagePtr &image, const QString &key, CGSize size)>;
  using DownloadBlock = std::function<void(const UIImagePtr &image)>;

  // The file "ic-<identifier>.cache" in the base path, open for the life of the instance. An
  // identifier that is not a plain file-name part raises NSInvalidArgumentException.
  static QVImageCachePtr initWithIdentifier(const QString &identifier, const QString &basePath, uint32_t memorySize);
  // In the application's Caches directory.
  static QVImageCachePtr initWithIdentifier(const QString &identifier, uint32_t memorySize);

  QVImageCache(Token, const QString &identifier, const QString &basePath, uint32_t memorySize);
  ~QVImageCache();
  QVImageCache(const QVImageCache &) = delete;
  QVImageCache &operator=(const QVImageCache &) = delete;

  const QString &persistentCachePath() const { return m_path; }
  // The serial queue the file's changes run on (tests order their own work against it).
  const dispatch_queue_t &_fileQueue() const { return m_fileQueue; }
  // The type setImage(image, key) stores with; null means "image/png". Set before sharing.
  const QString &defaultType() const { return m_defaultType; }
  void setDefaultType(const QString &type) { m_defaultType = type; }

  // Storing: the memory level at once, the file later on a background queue. A null image changes
  // nothing; a key that already has a row in the file keeps that row. The file's changes (stores
  // and removals, asynchronous or not) land in the order they were asked.
  void setImage(const UIImagePtr &image, const QString &key, const QString &type, bool persist,
                const QVariantMap &properties);
  void setImage(const UIImagePtr &image, const QString &key, const QString &type, bool persist) {
    setImage(image, key, type, persist, {});
  }
  void setImage(const UIImagePtr &image, const QString &key, const QString &type) {
    setImage(image, key, type, true, {});
  }
  void setImage(const UIImagePtr &image, const QString &key);

  // Synchronous lookups. A sized variant missing from both levels is made from the base image and
  // stored; resize options: 0 exact, 1 aspect-fit, 2 aspect-fill.
  UIImagePtr imageForKey(const QString &key) { return _fetchImageForKey(key, false); }
  UIImagePtr imageForKey(const QString &key, bool forceDecode) { return _fetchImageForKey(key, forceDecode); }
  UIImagePtr imageForKey(const QString &key, CGSize size) { return imageForKey(key, size, int32_t(1), true); }
  UIImagePtr imageForKey(const QString &key, CGSize size, bool forceDecode) {
    return imageForKey(key, size, int32_t(1), forceDecode);
  }
  UIImagePtr imageForKey(const QString &key, CGSize size, int32_t resizeOptions) {
    return imageForKey(key, size, resizeOptions, false);
  }
  UIImagePtr imageForKey(const QString &key, CGSize size, int32_t resizeOptions, bool forceDecode);

  // Asynchronous lookups; a null queue means the main queue.
  void imageForKey(const QString &key, ImageBlock completion, dispatch_queue_t queue);
  void imageForKey(const QString &key, CGSize size, SizedImageBlock completion, dispatch_queue_t queue,
                   int32_t resizeOptions);
  void imageForKey(const QString &key, CGSize size, SizedImageBlock completion, dispatch_queue_t queue) {
    imageForKey(key, size, std::move(completion), std::move(queue), 1);
  }

  // Downloads the image unless the key (the sized key for a non-zero size) is already cached, then
  // stores it under the key and, for a non-zero size, its aspect-fit variant under the sized key.
  void addImageFromURL(const NSURL &url, const QString &key, CGSize size, DownloadBlock completion,
                       dispatch_queue_t queue);
  void addImageFromURL(const NSURL &url, CGSize size, DownloadBlock completion, dispatch_queue_t queue);
  void addImageFromURL(const NSURL &url, DownloadBlock completion, dispatch_queue_t queue);

  bool hasImageForKey(const QString &key);
  bool hasImageForKey(const QString &key, CGSize size) { return hasImageForKey(_keyForSize(size, key)); }
  bool hasImageInMemoryForKey(const QString &key);
  bool hasImageInMemoryForKey(const QString &key, CGSize size) {
    return hasImageInMemoryForKey(_keyForSize(size, key));
  }
  // The size of the key's stored row: 0 for a null key, NSNotFound when there is none.
  uint32_t imageDataSizeForKey(const QString &key);
  // Pixel size and scale of the key's stored row (0 x 0 and 0 without one); both are required.
  void getImageMetadataForKey(const QString &key, CGSize *size, CGFloat *scale);
  // Whether the file holds no row; the memory level does not count.
  bool isEmpty();

  // The exact key only: sized variants stay. Synchronous: the row is gone on return, and a store
  // asked before it, still queued, writes none.
  void removeImageForKey(const QString &key, bool synchronous);
  void removeImageForKey(const QString &key) { removeImageForKey(key, false); }
  // Every key that begins with the root, in memory exactly, in the file ignoring ASCII case.
  // It, and the flushes, are synchronous as above.
  void removeImageWithRootKey(const QString &rootKey);
  void flushMemoryCache();
  void flushPersistentCache();
  void flushAllCaches();

  // Similarity in [0, 1] of the brightness histograms; 0 for different point sizes.
  float compareImage(const UIImagePtr &first, const UIImagePtr &second);

  UIImagePtr _fetchImageForKey(const QString &key, bool forceDecode);
  // "<key>-{<width>,<height>}" with six decimals.
  static QString _keyForSize(CGSize size, const QString &baseKey);
  // Brightness counts of the image drawn into 100 x 100 pixels; `result` has 256 entries (`count`
  // is not consulted).
  static void _histogramForImage(const UIImagePtr &image, uint32_t *result, size_t count);

private:
  // The manager's cache of the path for the duration of one operation.
  class PersistentAccess;
  UIImagePtr fetchSized(const QString &key, CGSize size, int32_t resizeOptions, bool forceDecode);
  // Which keys a removal covers.
  using KeyMatch = std::function<bool(const QString &key)>;
  // Removals done at once, ahead of stores still queued: a store asked before one of them that it
  // covers must not write its row afterwards. Shared with the queued tasks, which outlive the
  // instance.
  struct EarlyRemovals {
    std::mutex mutex; // held by a store's check and write, and by an early removal's delete
    std::atomic<uint64_t> asked{0};
    std::vector<std::pair<uint64_t, KeyMatch>> pending; // until the queue reaches their place
    bool overtake(const QString &key, uint64_t storeTicket) const;
  };
  // Runs a change of the file after those asked before it, or, synchronous, at once and ahead of
  // the stores asked before it for the keys it covers.
  void changeFile(const dispatch_block_t &change, const KeyMatch &covers, bool synchronous);

  QString m_path;
  QString m_defaultType;
  QVMemoryCache<UIImage> m_memoryCache;
  // A lookup that read its row while a removal was under way must not put it back in memory.
  std::atomic<uint64_t> m_removalGeneration{0};
  std::atomic<int> m_removalsInFlight{0};
  std::shared_ptr<QVPersistentCache> m_persistentCache; // the instance's own reference
  // The file's changes run here one at a time, in the order asked: a removal asked before a store
  // must not delete the stored row, nor one asked after it miss the row.
  dispatch_queue_t m_fileQueue = dispatch_queue_create("com.zelvar.corvanemobile.qvimagecache.file");
  std::shared_ptr<EarlyRemovals> m_earlyRemovals = std::make_shared<EarlyRemovals>();

  // Rows' metadata by key (no limits set).
  NSCache<QString, QVariantMap> m_metadataCache;
};

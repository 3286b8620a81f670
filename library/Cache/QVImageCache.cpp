/*
 * Looks images up in memory first and then in the file, and copies what the file yields back into
 * memory. A store fills memory at once and queues its file write on one serial queue; a removal
 * either takes its place in that queue or, when synchronous, runs ahead of it. Tickets in
 * m_earlyRemovals make queued stores give way to such removals, while a generation and an
 * in-flight count keep lookups from refilling memory with a row that removeImageForKey is
 * deleting. Queued work holds the path or a weak reference, so waiting tasks do not keep the
 * instance alive.
 */
#include "Cache/QVImageCache.h"

#include "Cache/QVPersistentCache.h"
#include "Cache/QVPersistentCacheManager.h"
#include "CoreGraphics/CGContext.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSURLSession.h"
#include "Logging/QVLogger.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"
#include "Views/UIImage+QVAdditions.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <exception>

namespace {

const QString kPNGMimeType = QStringLiteral("image/png");
constexpr int kHistogramSide = 100;

dispatch_queue_t backgroundQueue() { return dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0); }

dispatch_queue_t orMain(const dispatch_queue_t &queue) { return queue ? queue : dispatch_get_main_queue(); }

// Only 0 x 0 means "no size"; 0 x 50 still counts as a size and gets its own key.
bool isZero(CGSize size) { return size.width == 0 && size.height == 0; }

// Work on background queues must not end the process: a failure there is logged and dropped.
void guarded(const char *what, const std::function<void()> &work) {
  try {
    work();
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%s failed: %@"), what, exception.reason());
  } catch (const std::exception &exception) {
    QVLog(QStringLiteral("%s failed: %s"), what, exception.what());
  }
}

// What an image held in memory costs against the budget.
uint32_t storedCost(const UIImagePtr &image) {
  const CGImageRef &bitmap = image->CGImage();
  // Multiplied in 64 bits and capped, because a product that wrapped would make a huge bitmap look
  // cheap to the memory budget. Row bytes include any padding.
  return uint32_t(std::min<quint64>(quint64(CGImageGetBytesPerRow(bitmap)) * CGImageGetHeight(bitmap), UINT32_MAX));
}

// Cost of an image about to enter memory from a lookup. It counts four bytes per point, so 100 x
// 100 points cost 40,000 at any scale, and needs no access to the bitmap.
uint32_t fetchedCost(const UIImagePtr &image) {
  const CGSize size = image->size();
  // The clamp comes before the cast: converting a double outside the range of uint32_t is
  // undefined.
  return uint32_t(std::clamp<double>(size.width * size.height * 4, 0, double(UINT32_MAX)));
}

// As the file matches a root key: ASCII letters in either case, everything else exactly.
bool startsWithIgnoringASCIICase(const QString &key, const QString &root) {
  if (key.size() < root.size()) return false;
  // Folds by hand, since Qt's case-insensitive comparison would also match letters beyond ASCII.
  // "Ab-1" begins with "aB", but "É" does not match "é".
  const auto fold = [](QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; };
  for (qsizetype i = 0; i < root.size(); ++i)
    if (fold(key[i]) != fold(root[i])) return false;
  return true;
}

} // namespace

// Obtains the path's cache from the manager and gives it back when done.
class QVImageCache::PersistentAccess {
public:
  explicit PersistentAccess(const QString &path)
      : m_path(path), m_cache(QVPersistentCacheManager::sharedInstance().cacheForPath(path, 0)) {}
  // The body runs before the members are destroyed, so m_cache still holds its reference while the
  // manager purges the path.
  ~PersistentAccess() { QVPersistentCacheManager::sharedInstance().purgeFromCache(m_path); }
  // A copy would purge the path a second time for a single cacheForPath call.
  PersistentAccess(const PersistentAccess &) = delete;
  PersistentAccess &operator=(const PersistentAccess &) = delete;

  QVPersistentCache *get() const { return m_cache.get(); }
  // For lookups: a missing cache is an internal failure, reported once per lookup.
  QVPersistentCache *forLookup() const {
    if (!m_cache) QVLog(QStringLiteral("could not retrieve or create an QVPersistentCache"));
    return m_cache.get();
  }

private:
  QString m_path;
  QVPersistentCachePtr m_cache;
};

QVImageCachePtr QVImageCache::initWithIdentifier(const QString &identifier, const QString &basePath,
                                                 uint32_t memorySize) {
  // Checked before the identifier becomes part of a file name, and before any object exists.
  QVRequireCacheFileIdentifier(identifier);
  return std::make_shared<QVImageCache>(Token{}, identifier, basePath, memorySize);
}

QVImageCachePtr QVImageCache::initWithIdentifier(const QString &identifier, uint32_t memorySize) {
  return initWithIdentifier(identifier, QV::applicationCacheDirectory(), memorySize);
}

QVImageCache::QVImageCache(Token, const QString &identifier, const QString &basePath, uint32_t memorySize)
    : m_path(QDir(basePath).filePath(QStringLiteral("ic-%1.cache").arg(identifier))) {
  m_memoryCache.setTotalCostLimit(memorySize);
  // Held until the destructor, while each operation still asks the manager for the cache through
  // its own PersistentAccess.
  m_persistentCache = QVPersistentCacheManager::sharedInstance().cacheForPath(m_path, 0);
}

QVImageCache::~QVImageCache() {
  // The instance's reference goes first, so that it is no longer held when the manager purges the
  // path.
  m_persistentCache.reset();
  QVPersistentCacheManager::sharedInstance().purgeFromCache(m_path);
}

// ---- storing

void QVImageCache::setImage(const UIImagePtr &image, const QString &key) {
  setImage(image, key, m_defaultType.isNull() ? kPNGMimeType : m_defaultType, true, {});
}

void QVImageCache::setImage(const UIImagePtr &image, const QString &key, const QString &type, bool persist,
                            const QVariantMap &properties) {
  // Must come first: storedCost dereferences the image. Lookups and downloads rely on this to pass
  // on a failed scaling or decoding unchecked.
  if (!image) return;
  m_memoryCache.setObject(image, key, storedCost(image));
  if (!persist) return;
  // The task needs only the path: the file is written even when this instance is gone by then.
  const uint64_t ticket = m_earlyRemovals->asked.load();
  // The ticket was read when the store was asked, not when the task runs. With asked at 3 the
  // store carries 3; a synchronous removal asked later gets 4, and since 4 > 3 the store is
  // dropped if its key is covered. A store asked after that removal carries 4 and is written.
  dispatch_async(m_fileQueue, [path = m_path, early = m_earlyRemovals, ticket, image, key, type, properties] {
    guarded("Persisting an image", [&] {
      // Held over both the check and the insert, so a synchronous removal deletes either before
      // the check, which then sees it, or after the row is written. Releasing it in between would
      // let a removed row reappear.
      const std::lock_guard lock(early->mutex);
      if (early->overtake(key, ticket)) return;
      PersistentAccess access(path);
      QVPersistentCache *cache = access.get();
      // An existing row wins even though memory has already taken the new image. To replace the
      // row, remove the key before storing.
      if (!cache || !image->CGImage() || cache->hasItemForKey(key)) return;
      // A failed write is logged by the persistent cache; the image stays in memory only.
      (void)cache->insertCGImage(image->CGImage(), key, type, image->scale(), properties);
    });
  });
}

// ---- lookups

UIImagePtr QVImageCache::_fetchImageForKey(const QString &key, bool forceDecode) {
  // A hit is returned as it is, whatever forceDecode says; decoding happens only on the way in
  // from the file.
  if (UIImagePtr image = m_memoryCache.objectForKey(key)) return image;
  // Read before the file is, and before the in-flight count. A removal that finishes between these
  // two reads has raised the generation before lowering the count, so the comparison below still
  // notices it.
  const uint64_t generation = m_removalGeneration.load();
  const bool removing = m_removalsInFlight.load() > 0;
  PersistentAccess access(m_path);
  QVPersistentCache *cache = access.forLookup();
  if (!cache) return nullptr;
  CGFloat scale = 0;
  NSInteger size = 0;
  const CGImageRef bitmap = cache->copyCGImageForKey(key, &size, &scale);
  if (!bitmap) return nullptr;
  // A row without a usable scale is treated as 1.0, so the point size equals the pixel size.
  UIImagePtr image = UIImage::imageWithCGImage(bitmap, scale > 0 ? scale : 1.0, UIImageOrientationUp);
  if (forceDecode) {
    // Drawn once into an opaque bitmap, so that later draws find the pixels ready.
    UIGraphicsBeginImageContextWithOptions(image->size(), true, image->scale());
    image->drawAtPoint(CGPointMake(0, 0));
    // If no bitmap comes back, the undecoded image is kept and returned.
    if (UIImagePtr decoded = UIGraphicsGetImageFromCurrentImageContext()) image = decoded;
    UIGraphicsEndImageContext();
  }
  // With the generation at 5, a removal starting during the read makes it 6 and the image is not
  // kept in memory. The check does not look at the key, so removing another key also skips this
  // step; that costs only another file read later.
  if (!removing && generation == m_removalGeneration.load()) m_memoryCache.setObject(image, key, fetchedCost(image));
  return image;
}

UIImagePtr QVImageCache::fetchSized(const QString &key, CGSize size, int32_t resizeOptions, bool forceDecode) {
  // For "a" at 100 x 50 the key is "a-{100.000000,50.000000}". Since options are not part of it,
  // the first variant stored for a size answers later requests with other resize options.
  const QString sizedKey = _keyForSize(size, key);
  if (UIImagePtr image = _fetchImageForKey(sizedKey, forceDecode)) return image;
  // The base image is fetched without forced decoding, as scaling draws it anyway. This fetch also
  // leaves the base in memory for further sizes.
  const UIImagePtr scaled = QV::imageWithSize(_fetchImageForKey(key, false), size, resizeOptions);
  setImage(scaled, sizedKey);
  return scaled;
}

UIImagePtr QVImageCache::imageForKey(const QString &key, CGSize size, int32_t resizeOptions, bool forceDecode) {
  return fetchSized(key, size, resizeOptions, forceDecode);
}

void QVImageCache::imageForKey(const QString &key, ImageBlock completion, dispatch_queue_t queue) {
  // The lookup itself, including any file read, runs on the completion's queue, which is the main
  // queue when none is given.
  dispatch_async(orMain(queue), [weak = weak_from_this(), key, completion = std::move(completion)] {
    UIImagePtr image;
    if (auto self = weak.lock()) guarded("Fetching an image", [&] { image = self->_fetchImageForKey(key, false); });
    // Called outside guarded and even when the instance is gone or the lookup failed; the image is
    // then null.
    if (completion) completion(image, key);
  });
}

void QVImageCache::imageForKey(const QString &key, CGSize size, SizedImageBlock completion, dispatch_queue_t queue,
                               int32_t resizeOptions) {
  queue = orMain(queue);
  const QString sizedKey = _keyForSize(size, key);
  // Both lookups run on the calling thread and may read the file; only the scaling moves to the
  // background.
  if (UIImagePtr image = _fetchImageForKey(sizedKey, false)) {
    if (completion) dispatch_async(queue, [image, key, size, completion] { completion(image, key, size); });
    return;
  }
  const UIImagePtr base = _fetchImageForKey(key, false);
  dispatch_async(backgroundQueue(), [weak = weak_from_this(), base, key, sizedKey, size, resizeOptions,
                                     completion = std::move(completion), queue] {
    UIImagePtr scaled;
    guarded("Scaling an image", [&] {
      scaled = QV::imageWithSize(base, size, resizeOptions);
      // The result is delivered even if the cache has gone by now; only the storing needs the
      // instance.
      if (auto self = weak.lock()) self->setImage(scaled, sizedKey);
    });
    if (completion) dispatch_async(queue, [scaled, key, size, completion] { completion(scaled, key, size); });
  });
}

// ---- download

void QVImageCache::addImageFromURL(const NSURL &url, CGSize size, DownloadBlock completion, dispatch_queue_t queue) {
  addImageFromURL(url, url.absoluteString(), size, std::move(completion), std::move(queue));
}

void QVImageCache::addImageFromURL(const NSURL &url, DownloadBlock completion, dispatch_queue_t queue) {
  addImageFromURL(url, url.absoluteString(), CGSizeMake(0, 0), std::move(completion), std::move(queue));
}

void QVImageCache::addImageFromURL(const NSURL &url, const QString &key, CGSize size, DownloadBlock completion,
                                   dispatch_queue_t queue) {
  const bool sized = !isZero(size);
  const QString lookupKey = sized ? _keyForSize(size, key) : key;
  // On a hit the completion runs on the calling thread before this method returns, and the queue
  // is not used.
  if (hasImageForKey(lookupKey)) {
    const UIImagePtr image = imageForKey(lookupKey);
    if (completion) completion(image);
    return;
  }
  queue = orMain(queue);
  const auto task = NSURLSession::sharedSession()->dataTaskWithURL(
      url, [weak = weak_from_this(), key, lookupKey, sized, size, completion = std::move(completion),
            queue](const QByteArray &data, const NSURLResponsePtr &, const NSErrorPtr &error) {
        if (error || data.isEmpty()) {
          if (completion) completion(nullptr);
          return;
        }
        UIImagePtr image, scaled;
        guarded("Storing a downloaded image", [&] {
          image = UIImage::imageWithData(data, 1);
          // Locked once for both stores, so the instance cannot vanish between the full image and
          // its variant.
          const auto self = weak.lock();
          if (self) self->setImage(image, key);
          if (sized && image) {
            scaled = QV::imageWithMaxBounds(image, size);
            if (self) self->setImage(scaled, lookupKey);
          }
        });
        if (completion) {
          // The full image stands in when no size was asked or the scaling gave nothing. Data that
          // cannot be decoded ends here as null.
          const UIImagePtr result = scaled ? scaled : image;
          dispatch_async(queue, [completion, result] { completion(result); });
        }
      });
  task->resume();
}

// ---- queries

bool QVImageCache::hasImageForKey(const QString &key) {
  // Null keys are turned away here because the memory cache does not accept them.
  if (key.isNull()) return false;
  if (hasImageInMemoryForKey(key)) return true;
  PersistentAccess access(m_path);
  QVPersistentCache *cache = access.forLookup();
  return cache && cache->hasItemForKey(key);
}

// The lookup marks the entry most recently used, so asking whether an image is present also delays
// its eviction.
bool QVImageCache::hasImageInMemoryForKey(const QString &key) { return m_memoryCache.objectForKey(key) != nullptr; }

uint32_t QVImageCache::imageDataSizeForKey(const QString &key) {
  PersistentAccess access(m_path);
  QVPersistentCache *cache = access.get();
  if (!cache) return NSNotFound;
  // Capped rather than cut to 32 bits: a row of 5,000,000,000 bytes reports 4,294,967,295 instead
  // of a small, plausible number.
  return uint32_t(std::min<NSUInteger>(cache->resourceSizeForKey(key), UINT32_MAX));
}

void QVImageCache::getImageMetadataForKey(const QString &key, CGSize *size, CGFloat *scale) {
  if (!size || !scale) {
    NSException::raise(
        NSInternalInconsistencyException,
        QStringLiteral("Invalid parameter not satisfying: %1").arg(QLatin1String("size != NULL && scale != NULL")));
  }
  QVariantMap metadata = m_metadataCache.objectForKey(key);
  if (metadata.isEmpty()) {
    PersistentAccess access(m_path);
    if (QVPersistentCache *cache = access.get()) metadata = cache->metadataForKey(key);
    // Only found metadata is kept. Caching an empty result would hide a row stored later under the
    // key.
    if (!metadata.isEmpty()) m_metadataCache.setObject(metadata, key);
  }
  const auto number = [&metadata](const char *name) {
    const QVariant value = metadata.value(QLatin1String(name));
    // A missing, null or non-numeric value becomes 0.
    return NSNull::isNilOrNull(value) ? 0.0 : CGFloat(value.toFloat());
  };
  *size = CGSizeMake(number("width"), number("height"));
  *scale = number("scale");
}

bool QVImageCache::isEmpty() {
  PersistentAccess access(m_path);
  QVPersistentCache *cache = access.get();
  // Stores still waiting in the file queue are not counted, and a cache that cannot be obtained
  // counts as empty.
  return !cache || cache->allKeys().isEmpty();
}

// ---- removal

bool QVImageCache::EarlyRemovals::overtake(const QString &key, uint64_t storeTicket) const {
  // The caller must hold the mutex, since pending changes under it. The comparison is strict, so a
  // store asked after the removal, which carries the same ticket, is kept.
  return std::any_of(pending.cbegin(), pending.cend(),
                     [&](const auto &removal) { return removal.first > storeTicket && removal.second(key); });
}

void QVImageCache::changeFile(const dispatch_block_t &change, const KeyMatch &covers, bool synchronous) {
  if (!synchronous) {
    dispatch_async(m_fileQueue, change);
    return;
  }
  // Done at once, for the caller to find it done: waiting for the changes asked before it could
  // hold the caller for as long as they take. The stores among them that it covers are dropped
  // when their turn comes, until the queue reaches the place it was asked in.
  const std::lock_guard lock(m_earlyRemovals->mutex);
  // Taking the lock can wait for a store that is writing right now, but not for those still queued
  // behind it.
  const uint64_t ticket = ++m_earlyRemovals->asked;
  m_earlyRemovals->pending.emplace_back(ticket, covers);
  // Queued first, so that a failing change leaves no entry behind; it runs once the lock is free.
  dispatch_async(m_fileQueue, [early = m_earlyRemovals, ticket] {
    const std::lock_guard lock(early->mutex);
    // The stores queued ahead of this place have run, so the entry has nothing left to stop and
    // the list does not grow. Only this ticket's entry goes; later removals still need theirs.
    std::erase_if(early->pending, [ticket](const auto &removal) { return removal.first == ticket; });
  });
  // Runs on the calling thread with the mutex held. That mutex is not recursive, so a change must
  // not itself ask for a synchronous change.
  change();
}

void QVImageCache::removeImageForKey(const QString &key, bool synchronous) {
  // Both counters rise before memory is cleared. A lookup already reading the row sees the new
  // generation, and one starting from now on sees the count, so neither puts the image back.
  ++m_removalsInFlight;
  ++m_removalGeneration;
  m_memoryCache.removeObjectForKey(key);
  changeFile(
      [path = m_path, key] {
        // In the synchronous case an exception escaping here would skip the task queued below,
        // leaving the in-flight count above zero and keeping later lookups from filling memory.
        guarded("Removing an image", [&] {
          PersistentAccess access(path);
          // A failed delete is logged by the persistent cache.
          if (QVPersistentCache *cache = access.get()) (void)cache->deleteItemForKey(key);
        });
      },
      [key](const QString &other) { return other == key; }, synchronous);
  // Queued in both cases, behind the delete or behind the stores it overtook, so lookups stay out
  // of memory until the file has settled.
  dispatch_async(m_fileQueue, [weak = weak_from_this()] {
    if (const auto self = weak.lock()) {
      // Raised before the count drops. In the opposite order a lookup could find no removal in
      // flight and an unchanged generation, and keep a row read before the delete.
      ++self->m_removalGeneration;
      --self->m_removalsInFlight;
    }
  });
}

// The change runs on the calling thread without guarded, so an exception from the delete reaches
// the caller.
void QVImageCache::removeImageWithRootKey(const QString &rootKey) {
  m_memoryCache.removeObjectsForKeyWithPrefix(rootKey);
  changeFile(
      [path = m_path, rootKey] {
        PersistentAccess access(path);
        if (QVPersistentCache *cache = access.get()) (void)cache->deleteItemsWithKeyPrefix(rootKey);
      },
      [rootKey](const QString &key) { return startsWithIgnoringASCIICase(key, rootKey); }, true);
}

void QVImageCache::flushMemoryCache() { m_memoryCache.removeAllObjects(); }

void QVImageCache::flushPersistentCache() {
  // The match covers each key, so stores asked earlier and still queued are dropped, not written
  // into the emptied file.
  changeFile(
      [path = m_path] {
        PersistentAccess access(path);
        if (QVPersistentCache *cache = access.get()) (void)cache->clear();
      },
      [](const QString &) { return true; }, true);
}

void QVImageCache::flushAllCaches() {
  flushMemoryCache();
  flushPersistentCache();
}

// ---- keys and comparison

QString QVImageCache::_keyForSize(CGSize size, const QString &baseKey) {
  return QStringLiteral("%1-{%2,%3}").arg(baseKey).arg(size.width, 0, 'f', 6).arg(size.height, 0, 'f', 6);
}

void QVImageCache::_histogramForImage(const UIImagePtr &image, uint32_t *result, size_t) {
  std::array<uint8_t, kHistogramSide * kHistogramSide * 4> pixels{};
  const CGContextRef context =
      CGBitmapContextCreate(pixels.data(), kHistogramSide, kHistogramSide, 8, kHistogramSide * 4,
                            CGColorSpaceCreateDeviceRGB(), kCGImageAlphaNoneSkipLast);
  // Cleared before the context check, so that a failed context leaves 256 zeros and not whatever
  // the caller's array held.
  std::fill(result, result + 256, 0u);
  if (!context) return;
  // Without a bitmap the buffer stays zero, and all 10,000 pixels count as brightness 0.
  if (image && image->CGImage()) {
    CGContextDrawImage(context, CGRectMake(0, 0, kHistogramSide, kHistogramSide), image->CGImage());
  }
  const auto *bytes = static_cast<const uint8_t *>(CGBitmapContextGetData(context));
  for (int i = 0; i < kHistogramSide * kHistogramSide; ++i) {
    const uint8_t *pixel = bytes + 4 * i;
    // The integer mean of three bytes lies between 0 and 255, so it always fits the 256 entries.
    // Pure red gives 255 / 3 = 85.
    result[(pixel[0] + pixel[1] + pixel[2]) / 3] += 1;
  }
}

float QVImageCache::compareImage(const UIImagePtr &first, const UIImagePtr &second) {
  // Also covers two null images, which count as identical.
  if (first == second) return 1.0f;
  const CGSize a = first ? first->size() : CGSizeMake(0, 0);
  const CGSize b = second ? second->size() : CGSizeMake(0, 0);
  // Compares points, not pixels. A null image counts as 0 x 0, so against an image of any other
  // size it scores 0.
  if (a.width != b.width || a.height != b.height) return 0.0f;
  uint32_t histogramA[256], histogramB[256];
  _histogramForImage(first, histogramA, 256);
  _histogramForImage(second, histogramB, 256);
  float sum = 0;
  for (int i = 0; i < 256; ++i) {
    const uint32_t low = std::min(histogramA[i], histogramB[i]), high = std::max(histogramA[i], histogramB[i]);
    // Equal entries score 1 even when both are empty, so images sharing few brightness levels
    // still score high: plain black against plain white agrees on 254 empty entries and gives 254
    // / 256, about 0.992.
    if (low == high) {
      sum += 1;
    } else if (high != 0) {
      // Unequal entries score their ratio: 30 against 40 pixels adds 0.75.
      sum += float(low) / float(high);
    }
  }
  // The factor is 1 / 256, which turns the sum over the entries into their mean.
  return sum * 0.00390625f;
}

#pragma once
// The one cache of course covers: per course the cover art as obtained ("<id>-coverArt"), its
// square crop ("<id>") and the composed binder cover ("<id>-modern"), in memory sized by the
// device's memory over a file in Documents that survives restarts. Made once at start-up, before
// any sync runs (sync threads store covers here and never make UI objects); the library screen
// forwards to it. Any thread may call it.

#include "Cache/QVImageCache.h"

#include "UIKit/UIImage.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class EDBaseCourse;
class EDCourseCoverCache;

// Posted on the main queue once covers of a course were stored; object: the course ID. What shows
// the course redraws it: a new cover need not change the course's record.
inline const QString kEDCourseCoverCacheDidStoreCoverNotification =
    QStringLiteral("EDCourseCoverCacheDidStoreCoverNotification");
using EDCourseCoverCachePtr = std::shared_ptr<EDCourseCoverCache>;

class EDCourseCoverCache {
public:
  // "bookshelf-<device model>-<screen scale, six decimals>".
  static QString cacheIdentifier();
  // 16 MiB above 512 MiB of memory, 4 MiB above 256 MiB, else 2 MiB.
  static uint32_t memoryCacheSizeForPhysicalMemory(unsigned long long bytes);
  // The defaults key marking that the covers of the old format were dropped.
  static QString migrationDefaultsKey();

  // Runs the one-time migration (the cover file and the old cover files deleted, the marker
  // saved, the legacy feeds synced again regardless of their last update), then opens the cache
  // in `documentsPath` (empty: the application's Documents folder).
  static EDCourseCoverCachePtr open(const QString &documentsPath = {});
  // The cache made at start-up; null before. Setting one also serves the syncs' covers.
  static EDCourseCoverCachePtr sharedInstance();
  static void setSharedInstance(EDCourseCoverCachePtr cache);
  // open() made the shared instance unless one exists; what start-up calls.
  static EDCourseCoverCachePtr startUp(const QString &documentsPath = {});
  // Fills a sync's cover services from the shared cache; left empty when none was made (the sync
  // then says once that it skips covers).
  template <class Course>
  static void serveSyncCovers(std::function<bool(const QString &)> &hasCachedCovers,
                              std::function<void(const std::shared_ptr<Course> &, const UIImagePtr &)> &storeCover,
                              bool legacy) {
    const auto cache = sharedInstance();
    if (!cache) return;
    hasCachedCovers = [cache](const QString &courseID) { return cache->hasCachedCovers(courseID); };
    storeCover = [cache, legacy](const std::shared_ptr<Course> &course, const UIImagePtr &cover) {
      cache->generateCompositedCoverImageForCourse(course, cover, legacy);
    };
  }

  explicit EDCourseCoverCache(QVImageCachePtr cache) : m_cache(std::move(cache)) {}
  const QVImageCachePtr &imageCache() const { return m_cache; }

  // Null for an empty key.
  UIImagePtr imageForKey(const QString &key) const;
  void imageForKey(const QString &key, CGSize size, QVImageCache::SizedImageBlock completion,
                   dispatch_queue_t queue) const;
  // Stores the square crop of the image under the key.
  void addToImageCache(const UIImagePtr &image, const QString &key);
  // The composed covers (new and old suffix) and the square crop.
  void removeCachedShelfImagesForCourse(const QString &courseID);
  // Composes the binder cover, gives the course its binder colour (in the caller's context), and
  // stores the crop and the cover, the cover persisted; then posts the notification above.
  void generateCompositedCoverImageForCourse(const std::shared_ptr<EDBaseCourse> &course, const UIImagePtr &cover,
                                             bool legacy);
  void setCoverArtImageForCourse(const UIImagePtr &image, const std::shared_ptr<EDBaseCourse> &course);
  // Downloads the course's cover art URL into "<id>-coverArt" unless it is there; `arrived`, when
  // given, hears of the art on the main queue once it is stored, so that what showed the
  // placeholder can show the art.
  void fetchAndSaveCoverArtImageForCourse(const std::shared_ptr<EDBaseCourse> &course,
                                          QVImageCache::DownloadBlock arrived = {});
  // The stored cover art, else the square crop the shelf cover was composed from, else null after
  // starting the art's download (`arrived` as above).
  UIImagePtr coverArtForCourse(const std::shared_ptr<EDBaseCourse> &course, QVImageCache::DownloadBlock arrived = {});
  // Both the square crop and the composed cover are held.
  bool hasCachedCovers(const QString &courseID);
  // The composed shelf cover, null when none is held.
  UIImagePtr shelfCoverForCourseID(const QString &courseID) const;
  static QString shelfCoverKey(const QString &courseID);
  static QString coverArtKey(const QString &courseID);

  void flushMemoryCache();

private:
  QVImageCachePtr m_cache;
};

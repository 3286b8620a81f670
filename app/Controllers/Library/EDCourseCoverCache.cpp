#include "Controllers/Library/EDCourseCoverCache.h"

#include "Library/EDCourseCoverGenerator.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDBaseCourse.h"
#include "Shell/Categories/UIImage+EDAdditions.h"

#include "Device/UIApplication+QVCompatibility.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"

#include <QDir>
#include <QFile>

#include <mutex>

namespace {

std::mutex EDCourseCoverCache_lock;
EDCourseCoverCachePtr EDCourseCoverCache_shared;

// The persistent cache's file for an identifier, and the companions SQLite leaves beside it.
QString EDCourseCoverCache_filePath(const QString &directory, const QString &identifier) {
  return QDir(directory).filePath(QStringLiteral("ic-%1.cache").arg(identifier));
}

void EDCourseCoverCache_removeDatabaseFiles(const QString &path) {
  for (const char *suffix : {"", "-wal", "-shm"})
    QFile::remove(path + QLatin1String(suffix));
}

} // namespace

QString EDCourseCoverCache::cacheIdentifier() {
  return QStringLiteral("bookshelf-%1-%2")
      .arg(UIDevice::currentDevice()->model())
      .arg(double(UIScreen::mainScreen()->scale()), 0, 'f', 6);
}

uint32_t EDCourseCoverCache::memoryCacheSizeForPhysicalMemory(unsigned long long bytes) {
  constexpr unsigned long long kMiB = 1024ULL * 1024ULL;
  if (bytes > 512 * kMiB) return 16 * kMiB;
  if (bytes > 256 * kMiB) return 4 * kMiB;
  return 2 * kMiB;
}

QString EDCourseCoverCache::migrationDefaultsKey() { return QStringLiteral("ScaleDeviceCacheEnabled"); }

EDCourseCoverCachePtr EDCourseCoverCache::open(const QString &documentsPath) {
  const QString directory = documentsPath.isEmpty() ? QV::applicationDocumentsDirectory() : documentsPath;
  const QString identifier = cacheIdentifier();
  const auto defaults = NSUserDefaults::standardUserDefaults();
  if (!defaults->boolForKey(migrationDefaultsKey())) {
    // Covers of the old format go once, with this cache's own file; the other caches keep theirs.
    EDCourseCoverCache_removeDatabaseFiles(EDCourseCoverCache_filePath(directory, identifier));
    EDCourseCoverCache_removeDatabaseFiles(EDCourseCoverCache_filePath(directory, QStringLiteral("bookshelf-0")));
    defaults->setBool(true, migrationDefaultsKey());
    if (!defaults->synchronize()) NSLog("Cover cache: the migration marker could not be saved");
    // The legacy covers come back with their feeds.
    if (const auto library = EDCourseLibrary::sharedInstance()) library->syncWithLegacyCourseFeedsIgnoreLastUpdateTime();
  }
  auto cache = QVImageCache::initWithIdentifier(
      identifier, directory, memoryCacheSizeForPhysicalMemory(NSProcessInfo::processInfo()->physicalMemory()));
  return std::make_shared<EDCourseCoverCache>(std::move(cache));
}

EDCourseCoverCachePtr EDCourseCoverCache::sharedInstance() {
  std::lock_guard lock(EDCourseCoverCache_lock);
  return EDCourseCoverCache_shared;
}

void EDCourseCoverCache::setSharedInstance(EDCourseCoverCachePtr cache) {
  std::lock_guard lock(EDCourseCoverCache_lock);
  EDCourseCoverCache_shared = std::move(cache);
}

EDCourseCoverCachePtr EDCourseCoverCache::startUp(const QString &documentsPath) {
  if (auto existing = sharedInstance()) return existing;
  auto cache = open(documentsPath);
  setSharedInstance(cache);
  return cache;
}

QString EDCourseCoverCache::shelfCoverKey(const QString &courseID) {
  return courseID + EDCourseCoverGenerator::coverArtKeySuffixForType(0);
}

QString EDCourseCoverCache::coverArtKey(const QString &courseID) { return QStringLiteral("%1-coverArt").arg(courseID); }

UIImagePtr EDCourseCoverCache::imageForKey(const QString &key) const {
  if (key.isEmpty()) return nullptr;
  return m_cache->imageForKey(key);
}

void EDCourseCoverCache::imageForKey(const QString &key, CGSize size, QVImageCache::SizedImageBlock completion,
                                     dispatch_queue_t queue) const {
  m_cache->imageForKey(key, size, std::move(completion), std::move(queue));
}

void EDCourseCoverCache::addToImageCache(const UIImagePtr &image, const QString &key) {
  if (!image || key.isEmpty()) return;
  m_cache->setImage(ED::imageByCroppingToUniform(image), key);
}

void EDCourseCoverCache::removeCachedShelfImagesForCourse(const QString &courseID) {
  if (courseID.isEmpty()) return;
  m_cache->removeImageForKey(courseID + EDCourseCoverGenerator::coverArtKeySuffixForType(0));
  m_cache->removeImageForKey(courseID + EDCourseCoverGenerator::coverArtKeySuffixForType(1));
  m_cache->removeImageForKey(courseID);
}

void EDCourseCoverCache::generateCompositedCoverImageForCourse(const std::shared_ptr<EDBaseCourse> &course,
                                                               const UIImagePtr &cover, bool legacy) {
  if (!course || !cover) return;
  const QString courseID = course->courseID();
  removeCachedShelfImagesForCourse(courseID);
  addToImageCache(cover, courseID);
  std::uint32_t binderColor = 0;
  const UIImagePtr composed =
      EDCourseCoverGenerator::createCoverWithImage(ED::imageByCroppingToUniform(cover), 0, legacy, &binderColor);
  course->setBinderColorHex(binderColor);
  if (composed)
    m_cache->setImage(composed, shelfCoverKey(courseID), QStringLiteral("image/png"), true,
                      EDCourseCoverGenerator::courseCoverStoreProperties());
  // Syncs call from their threads; the screens hear of it on theirs.
  dispatch_async(dispatch_get_main_queue(), [courseID] {
    NSNotificationCenter::defaultCenter()->postNotificationName(kEDCourseCoverCacheDidStoreCoverNotification,
                                                                NSNotificationObject(courseID));
  });
}

void EDCourseCoverCache::setCoverArtImageForCourse(const UIImagePtr &image, const std::shared_ptr<EDBaseCourse> &course) {
  if (!image || !course) return;
  m_cache->setImage(image, coverArtKey(course->courseID()));
}

void EDCourseCoverCache::fetchAndSaveCoverArtImageForCourse(const std::shared_ptr<EDBaseCourse> &course,
                                                            QVImageCache::DownloadBlock arrived) {
  if (!course) return;
  const QString url = course->coverArtURL();
  if (url.isEmpty()) return;
  const NSURL address = NSURL::URLWithString(url);
  if (address.isNil()) return;
  m_cache->addImageFromURL(
      address, coverArtKey(course->courseID()), CGSizeZero,
      [arrived = std::move(arrived)](const UIImagePtr &image) {
        if (image && arrived) arrived(image);
      },
      dispatch_get_main_queue());
}

UIImagePtr EDCourseCoverCache::coverArtForCourse(const std::shared_ptr<EDBaseCourse> &course,
                                                 QVImageCache::DownloadBlock arrived) {
  if (!course) return nullptr;
  const QString key = coverArtKey(course->courseID());
  if (m_cache->hasImageForKey(key)) return m_cache->imageForKey(key);
  // The art the sync composed the shelf cover from is the same picture, already here.
  if (UIImagePtr crop = m_cache->imageForKey(course->courseID())) return crop;
  fetchAndSaveCoverArtImageForCourse(course, std::move(arrived));
  return nullptr;
}

bool EDCourseCoverCache::hasCachedCovers(const QString &courseID) {
  return !courseID.isEmpty() && m_cache->hasImageForKey(courseID) && m_cache->hasImageForKey(shelfCoverKey(courseID));
}

UIImagePtr EDCourseCoverCache::shelfCoverForCourseID(const QString &courseID) const {
  return courseID.isEmpty() ? nullptr : m_cache->imageForKey(shelfCoverKey(courseID));
}

void EDCourseCoverCache::flushMemoryCache() { m_cache->flushMemoryCache(); }

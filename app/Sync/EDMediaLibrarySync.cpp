#include "Sync/EDMediaLibrarySync.h"
#include "Controllers/Library/EDCourseCoverCache.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialAV.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDMissingService.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialManager.h"
#include "Text/NSString+QVAdditions.h"

#include <QHash>

#include <cmath>
#include <mutex>
#include <set>

using ED::logMissingServiceOnce;

namespace {

// Differences below this are noise of the library's own rounding.
constexpr float kTimeTolerance = 0.001f;

QString trimmed(const QVariant &value) {
  if (!value.isValid()) return QString();
  return NSString::stringByTrimmingCharactersInSet(value.toString(),
                                                   NSCharacterSet::whitespaceAndNewlineCharacterSet());
}

QString stringProperty(const MPMediaItem &item, const QString &property) {
  return trimmed(item.valueForProperty(property));
}

quint64 numberProperty(const MPMediaItem &item, const QString &property) {
  return item.valueForProperty(property).toULongLong();
}

// An item without asset URL leaves none, not an empty text (the setter marks the download).
void setLocalURL(EDMaterial &material, const QString &assetURL) {
  if (assetURL.isEmpty())
    material.setValue(QVariant(), QStringLiteral("assetLocalURL"));
  else
    material.setAssetLocalURL(assetURL);
}

// "Set when different": only a value that is not blank and not the stored one.
template <class Setter> void setWhenDifferent(const QString &stored, const QString &value, Setter &&setter) {
  if (QV::isNotWhitespace(value) && value != stored) setter(value);
}

bool sameTime(double a, double b) { return std::fabs(float(a) - float(b)) < kTimeTolerance; }

// The last item the query answers with the filter added for this one lookup.
MPMediaItemPtr lastItemWithFilter(MPMediaQuery &query, const QVariant &value, const QString &property,
                                  NSErrorPtr *error) {
  const auto filter = MPMediaPropertyPredicate::predicateWithValue(value, property);
  query.addFilterPredicate(filter);
  const auto items = query.items(error);
  query.removeFilterPredicate(filter);
  return items.empty() ? nullptr : items.back();
}

MPMediaPropertyPredicatePtr mediaTypeFilter(MPMediaType mask) {
  return MPMediaPropertyPredicate::predicateWithValue(QVariant::fromValue(mask), MPMediaItemPropertyMediaType);
}

void postDownloadUpdates(const QStringList &materialIDs) {
  if (materialIDs.isEmpty()) return;
  dispatch_async(dispatch_get_main_queue(), [materialIDs] {
    for (const QString &id : materialIDs)
      NSNotificationCenter::defaultCenter()->postNotificationName(kEDMaterialDownloadDidUpdateNotification, {},
                                                                  QVariantMap{{QStringLiteral("materialID"), id}});
  });
}

// The first course material (audio or video) an item stands for.
EDMaterialAVPtr materialForItem(const std::vector<EDMaterialAVPtr> &materials, const MPMediaItem &item) {
  const QString guid = item.valueForProperty(MPMediaItemPropertyPodcastGUID).toString();
  const quint64 persistentID = item.persistentID();
  const QString title = stringProperty(item, MPMediaItemPropertyTitle);
  const MPMediaType type = item.mediaType();
  for (const auto &material : materials) {
    if (!guid.isNull() && guid == material->feedItemGUID()) return material;
    if (material->corvanePersistentID() != 0 && material->corvanePersistentID() == persistentID) return material;
    const MPMediaType kindBit = material->isVideo() ? MPMediaTypeVideoITunesU : MPMediaTypeAudioITunesU;
    if (!title.isEmpty() && title == material->title() && (type & kindBit)) return material;
  }
  return nullptr;
}

// What the feed-episode pass compares of one album, read once.
struct FeedAlbum {
  MPMediaItemCollectionPtr collection;
  QString feedURL, feedURLID;
  quint64 courseStoreID = 0, playlistID = 0;
};

} // namespace

EDMediaLibrarySyncServices EDMediaLibrarySyncServices::standardServices() {
  EDMediaLibrarySyncServices services;
  const auto player = EDMaterialManager::playerControl();
  services.currentlyPlayingMaterialObjectID = player.currentlyPlayingMaterialObjectID;
  services.stopPlayer = player.stopPlayer;
  services.podcastDownloadsFromEnhanced = [] {
    return EDMaterialDownloader::sharedInstance()->podcastDownloadsFromEnhanced();
  };
  EDCourseCoverCache::serveSyncCovers(services.hasCachedCovers, services.storeCover, true);
  return services;
}

EDMediaLibrarySync::EDMediaLibrarySync(EDMediaLibrarySyncServices services) : m_services(std::move(services)) {}

EDMediaLibrarySync::~EDMediaLibrarySync() = default;

void EDMediaLibrarySync::main() {
  m_library = MPMediaLibrary::defaultMediaLibrary();
  if (!m_library) {
    static std::once_flag told;
    logMissingServiceOnce(told, "the media library");
    return;
  }
  if (!createPrivateContext()) return;
  m_library->spi_clearCachedContentDataAndResultSets();
  m_error = nullptr;
  bool readable = findRemovedMaterials();

  if (readable && !isCancelled()) {
    MPMediaQuery albums(m_library);
    albums.addFilterPredicate(mediaTypeFilter(kEDMediaLibraryCourseItemsMask));
    albums.setGroupingType(MPMediaGroupingAlbum);
    MPMediaQuery album(m_library);
    NSErrorPtr error;
    const auto collections = albums.collections(&error);
    readable = !failed(error);
    for (const auto &collection : collections) {
      if (!readable || isCancelled()) break;
      // Every item of the album, whatever its media type.
      const auto filter = MPMediaPropertyPredicate::predicateWithValue(
          collection->valueForProperty(MPMediaEntityPropertyPersistentID), MPMediaItemPropertyAlbumPersistentID);
      album.addFilterPredicate(filter);
      const auto items = album.items(&error);
      album.removeFilterPredicate(filter);
      readable = !failed(error);
      if (readable) syncCollection(items);
    }
  }

  if (readable && !isCancelled()) (void)findNewlyDownloadedMaterials();

  // What was stored before a read failure stays stored and is followed up; a library that could
  // not be read at the start changed nothing, so nothing follows.
  if (!isCancelled()) {
    const auto library = EDCourseLibrary::sharedInstance();
    if (m_addedNewCourse) {
      library->syncWithBooksLibrary();
      library->pushCloudCourseList();
    }
    // No course lost a material: nothing for the main thread to look at.
    if (!m_coursesOfRemovedMaterials.empty()) {
      std::weak_ptr<EDCourseLibrary> weakLibrary = library;
      std::vector<NSManagedObjectIDPtr> courses(m_coursesOfRemovedMaterials.begin(), m_coursesOfRemovedMaterials.end());
      dispatch_async(dispatch_get_main_queue(), [weakLibrary, courses] {
        if (const auto library = weakLibrary.lock()) library->autoRemoveEmptyCoursesInSet(courses);
      });
    }
  }
  removeDidSaveObserver();
  releasePrivateContext();
}

void EDMediaLibrarySync::syncCollection(const std::vector<MPMediaItemPtr> &items) {
  if (items.empty()) return;
  m_downloadStateUpdatedCollectionMaterialIDs = QStringList();
  m_albumAddedNewCourse = false;
  if (EDUtil::isCourseFeedURL(stringProperty(*items.front(), MPMediaItemPropertyPodcastURL)))
    syncCollectionAsCourse(items);
  else
    syncCollectionAsLegacy(items);
  // A failed save is logged by the frame; what it did not store is not announced.
  const bool saved = !moc()->hasChanges() || saveContextIfNeeded();
  if (saved) postDownloadUpdates(*m_downloadStateUpdatedCollectionMaterialIDs);
  m_downloadStateUpdatedCollectionMaterialIDs.reset();
}

void EDMediaLibrarySync::syncCollectionAsCourse(const std::vector<MPMediaItemPtr> &items) {
  if (items.empty()) return;
  const QString feedURL = stringProperty(*items.front(), MPMediaItemPropertyPodcastURL);
  if (feedURL.isEmpty()) return;
  EDCourseLibrary::sharedInstance()->subscribeCourseWithFeedURL(NSURL::URLWithString(feedURL));
}

void EDMediaLibrarySync::syncCollectionAsLegacy(const std::vector<MPMediaItemPtr> &items) {
  if (items.empty()) return;
  const auto &first = *items.front();
  const QString feedURLID = EDUtil::feedURLIDFromFeedURLString(stringProperty(first, MPMediaItemPropertyPodcastURL));
  const quint64 albumID = numberProperty(first, MPMediaItemPropertyAlbumPersistentID);
  const QVariant albumTitle = first.valueForProperty(MPMediaItemPropertyAlbumTitle);
  if (feedURLID.isNull() && albumID == 0) return;

  const auto courses = ED::fetchRows<EDLegacyCourse>(
      moc(), EDLegacyCourse::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("(albumID != 0 AND albumID == %llu) OR (feedURLID != NULL AND "
                                                      "feedURLID == %@) OR (longName != NULL AND longName == %@)"),
                                       albumID, feedURLID, albumTitle.toString()));
  EDLegacyCoursePtr course = courses.empty() ? nullptr : courses.back();
  if (courses.size() > 1) {
    // A course that is this album by its identity wins over one that only shares the title.
    for (const auto &candidate : courses)
      if (candidate->albumID() == albumID || (!feedURLID.isNull() && candidate->feedURLID() == feedURLID)) {
        course = candidate;
        break;
      }
  }
  if (isCancelled()) return;

  if (course) {
    if (course->hidden() != 0) {
      course->setHidden(0);
      m_addedNewCourse = m_albumAddedNewCourse = true;
    }
  } else {
    course = NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, moc());
    course->setSubscribed(false);
    m_addedNewCourse = m_albumAddedNewCourse = true;
    EDCourseLibrary::sharedInstance()->stampCloudCourseList();
  }
  syncMediaCollectionMetadata(items, course);
}

void EDMediaLibrarySync::syncMediaCollectionMetadata(const std::vector<MPMediaItemPtr> &items,
                                                     const std::shared_ptr<EDLegacyCourse> &course) {
  if (items.empty() || !course) return;
  const auto &first = *items.front();
  if (const quint64 albumID = numberProperty(first, MPMediaItemPropertyAlbumPersistentID); albumID != course->albumID())
    course->setAlbumID(albumID);
  if (course->feedURL().isNull()) {
    const QString feedURL = stringProperty(first, MPMediaItemPropertyPodcastURL);
    if (!feedURL.isEmpty()) course->setFeedURL(feedURL);
  }
  setWhenDifferent(course->longName(), stringProperty(first, MPMediaItemPropertyAlbumTitle),
                   [&](const QString &v) { course->setLongName(v); });
  setWhenDifferent(course->albumArtist(), stringProperty(first, MPMediaItemPropertyAlbumArtist),
                   [&](const QString &v) { course->setAlbumArtist(v); });
  setWhenDifferent(course->institutionName(), stringProperty(first, MPMediaItemPropertyComposer),
                   [&](const QString &v) { course->setInstitutionName(v); });
  setWhenDifferent(course->storeURL(), first._bestStoreURL(), [&](const QString &v) { course->setStoreURL(v); });

  std::vector<EDMaterialAVPtr> materials;
  for (const auto &material : course->materials())
    if (auto av = std::dynamic_pointer_cast<EDMaterialAV>(material)) materials.push_back(std::move(av));

  const bool refreshedFromFeed = course->lastRemoteUpdateTime().has_value();
  const QVariantMap enhancedDownloads =
      m_services.podcastDownloadsFromEnhanced ? m_services.podcastDownloadsFromEnhanced() : QVariantMap();
  bool allDownloadedThroughEnhanced = true;
  MPMediaItemArtworkPtr artwork;

  for (const auto &itemPtr : items) {
    const auto &item = *itemPtr;
    if (!artwork) artwork = item.artwork();
    EDMaterialAVPtr material = materialForItem(materials, item);
    bool created = false;
    const MPMediaType type = item.mediaType();
    if (!material && (type & kEDMediaLibraryCourseItemsMask)) {
      material = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialAV>(EDMaterialAV::entityName, moc());
      material->setIsInLegacyCourse(true);
      material->setPodcastIsLumora(true);
      const bool audio = type & MPMediaTypeAudioITunesU;
      material->setMaterialType(audio ? QStringLiteral("audio") : QStringLiteral("video"));
      material->setUti(audio ? QStringLiteral("public.audio") : QStringLiteral("public.movie"));
      material->setCourse(course);
      materials.push_back(material);
      created = true;
    }
    if (!material) {
      allDownloadedThroughEnhanced = false;
      if (isCancelled()) return;
      continue;
    }

    // In this order: the title gives a new material its material ID before the asset URL needs it.
    setWhenDifferent(material->title(), stringProperty(item, MPMediaItemPropertyTitle),
                     [&](const QString &v) { material->setTitle(v); });
    if (!material->valueForKey(QStringLiteral("rank")).isValid()) {
      const QVariant track = item.valueForProperty(MPMediaItemPropertyAlbumTrackNumber);
      if (track.isValid()) material->setRank(NSInteger(track.toULongLong()));
    }
    setWhenDifferent(material->attribution(), stringProperty(item, MPMediaItemPropertyArtist),
                     [&](const QString &v) { material->setAttribution(v); });
    if (const quint64 pid = item.persistentID(); pid != 0 && pid != material->corvanePersistentID())
      material->setCorvanePersistentID(pid);
    if (material->assetLocalURL().isNull() && !material->materialID().isNull()) {
      const QString assetURL = item.valueForProperty(MPMediaItemPropertyAssetURL).toString();
      if (!assetURL.isEmpty()) {
        material->setAssetLocalURL(assetURL);
        m_downloadStateUpdatedCollectionMaterialIDs->append(material->materialID());
      }
    }
    if (!refreshedFromFeed) material->setIsExplicit(item.valueForProperty(MPMediaItemPropertyRestricted).toBool());
    if (const double duration = item.valueForProperty(MPMediaItemPropertyPlaybackDuration).toDouble();
        std::fabs(float(duration)) >= kTimeTolerance && !sameTime(duration, material->duration()))
      material->setDuration(duration);
    if (created || (material->miscFlags() & EDMaterialMiscFlagPlayedInApp)) {
      if (const double bookmark = item.valueForProperty(MPMediaItemPropertyBookmarkTime).toDouble();
          bookmark != 0 && !sameTime(bookmark, material->bookmarkTime()))
        material->setBookmarkTime(bookmark);
      const bool played = item.valueForProperty(MPMediaItemPropertyHasBeenPlayed).toBool();
      const NSInteger viewed = !played ? 0 : numberProperty(item, MPMediaItemPropertyPlayCount) != 0 ? 2 : 1;
      if (viewed != material->viewed()) material->setViewed(viewed);
    }
    material->generateLegacyMaterialID();
    const QString legacyID = material->getLegacyMaterialID();
    allDownloadedThroughEnhanced =
        allDownloadedThroughEnhanced && !legacyID.isNull() && enhancedDownloads.value(legacyID).toBool();
    if (isCancelled()) return;
  }

  if (artwork) {
    const bool keepCover =
        course->coverArtSource() != 0 && m_services.hasCachedCovers && m_services.hasCachedCovers(course->courseID());
    static std::once_flag told;
    if (!keepCover && !m_services.storeCover) {
      logMissingServiceOnce(told, "the shelf's cover cache");
    } else if (!keepCover) {
      const QImage image = artwork->imageWithSize(artwork->bounds().size);
      if (!image.isNull()) {
        m_services.storeCover(course, UIImage::imageWithCGImage(std::make_shared<const CGImage>(image)));
        if (course->coverArtSource() != 1) course->setCoverArtSource(1);
      }
    }
  }

  // An album that only holds episodes fetched for enhanced courses is no collection of its own;
  // only the course this very album brought in may go.
  if (allDownloadedThroughEnhanced && m_albumAddedNewCourse) moc()->deleteObject(course);
}

bool EDMediaLibrarySync::failed(const NSErrorPtr &error) {
  if (!error) return false;
  m_error = error;
  NSLog(QStringLiteral("EDMediaLibrarySync: the media library cannot be read, the sync stops: %@"),
        error->localizedDescription());
  return true;
}

bool EDMediaLibrarySync::findRemovedMaterials() {
  m_coursesOfRemovedMaterials.clear();
  const auto rows = ED::fetchDictionaries(
      moc(), EDMaterialAV::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("downloadState == %d AND corvanePersistentID != 0"),
                                       EDMaterialDownloaded),
      {ED::objectIDFetchProperty(), NSFetchProperty(QStringLiteral("corvanePersistentID"))});
  MPMediaQuery query(m_library);
  query.addFilterPredicate(MPMediaPropertyPredicate::predicateWithValue(false, MPMediaItemPropertyIsCloudItem));

  // Every lookup first: an item is gone only when the library answered, so one that cannot be
  // read changes nothing.
  std::vector<NSManagedObjectIDPtr> gone;
  for (const auto &row : rows) {
    if (isCancelled()) return false;
    const quint64 persistentID = row.value(QStringLiteral("corvanePersistentID")).toULongLong();
    NSErrorPtr error;
    MPMediaItemPtr item;
    if (persistentID != 0)
      item = lastItemWithFilter(query, QVariant::fromValue(persistentID), MPMediaItemPropertyPersistentID, &error);
    if (failed(error)) return false;
    if (!item) gone.push_back(row.value(QStringLiteral("objectID")).value<NSManagedObjectIDPtr>());
  }

  for (const auto &objectID : gone) {
    {
      NSErrorPtr error;
      const auto material = std::dynamic_pointer_cast<EDMaterial>(moc()->existingObjectWithID(objectID, &error));
      QV::logRecursively(error);
      if (material) {
        if (m_services.currentlyPlayingMaterialObjectID && m_services.stopPlayer) {
          dispatch_async(dispatch_get_main_queue(), [services = m_services, objectID] {
            if (NSManagedObjectIDEqual(services.currentlyPlayingMaterialObjectID(), objectID)) services.stopPlayer();
          });
        } else {
          static std::once_flag told;
          logMissingServiceOnce(told, "the player");
        }
        if (material->isInLegacyCourse())
          if (const auto course = material->course()) m_coursesOfRemovedMaterials.insert(course->objectID());
        material->setIsDownloaded(false);
        (void)saveContextIfNeeded();
      }
    }
    if (isCancelled()) break;
  }
  return true;
}

bool EDMediaLibrarySync::findNewlyDownloadedMaterials() {
  const auto storeMaterials = ED::fetchRows<EDMaterialAV>(
      moc(), EDMaterialAV::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("downloadState != %d AND tarvidID != NULL"),
                                       EDMaterialDownloaded));
  MPMediaQuery query(m_library);
  for (const auto &material : storeMaterials) {
    // A material without store ID would take any item that has none.
    const quint64 storeID = material->tarvidID();
    if (storeID == 0) continue;
    NSErrorPtr error;
    auto item = lastItemWithFilter(query, QVariant::fromValue(storeID), MPMediaItemPropertyStoreID, &error);
    if (!item && !error)
      item = lastItemWithFilter(query, QVariant::fromValue(storeID), MPMediaItemPropertyStorePlaylistID, &error);
    if (failed(error)) {
      moc()->rollback();
      return false;
    }
    if (item) {
      const QString assetURL = item->valueForProperty(MPMediaItemPropertyAssetURL).toString();
      setLocalURL(*material, assetURL);
      if (const quint64 pid = item->persistentID(); pid != 0) {
        material->setCorvanePersistentID(pid);
        if (assetURL.isEmpty() && !item->valueForProperty(MPMediaItemPropertyFilePath).toString().isEmpty())
          material->setDownloadState(EDMaterialDownloaded);
      }
    }
    if (isCancelled()) break;
  }
  if (moc()->hasChanges()) (void)saveContextIfNeeded();

  const auto episodes = ED::fetchRows<EDMaterialAV>(
      moc(), EDMaterialAV::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("(downloadState != %d OR assetLocalURL == NULL) AND "
                                                      "isInLegacyCourse == NO AND (podcastFeedURLID != NULL OR "
                                                      "course.feedURL != NULL)"),
                                       EDMaterialDownloaded));
  if (episodes.empty()) return true;
  MPMediaQuery albumQuery(m_library);
  albumQuery.addFilterPredicate(mediaTypeFilter(kEDMediaLibraryFeedEpisodesMask));
  albumQuery.setGroupingType(MPMediaGroupingAlbum);
  std::vector<FeedAlbum> albums;
  // Album positions by each key a material may share with an album, so a material looks at its
  // own albums only (in album order, as a scan of every album would meet them).
  QHash<QString, std::vector<int>> byFeedURL, byFeedURLID;
  QHash<quint64, std::vector<int>> byCourseStoreID, byPlaylistID;
  NSErrorPtr error;
  const auto collections = albumQuery.collections(&error);
  if (failed(error)) return false;
  for (const auto &collection : collections) {
    const auto representative = collection->representativeItem();
    if (!representative) continue;
    FeedAlbum album;
    album.collection = collection;
    album.feedURL = representative->valueForProperty(MPMediaItemPropertyPodcastURL).toString();
    album.feedURLID = EDUtil::feedURLIDFromFeedURLString(album.feedURL);
    album.courseStoreID = EDUtil::tarvidIDFromCourseFeedURL(album.feedURL);
    album.playlistID = numberProperty(*representative, MPMediaItemPropertyStorePlaylistID);
    const int at = int(albums.size());
    if (!album.feedURL.isNull()) byFeedURL[album.feedURL].push_back(at);
    if (!album.feedURLID.isNull()) byFeedURLID[album.feedURLID].push_back(at);
    if (album.courseStoreID != 0) byCourseStoreID[album.courseStoreID].push_back(at);
    if (album.playlistID != 0) byPlaylistID[album.playlistID].push_back(at);
    albums.push_back(std::move(album));
  }

  QStringList updated;
  for (const auto &material : episodes) {
    std::set<int> own;
    auto take = [&own](const auto &index, const auto &key) {
      if (auto found = index.constFind(key); found != index.constEnd()) own.insert(found->begin(), found->end());
    };
    if (material->isPodcastEpisode()) {
      if (!material->podcastFeedURLID().isNull()) take(byFeedURLID, material->podcastFeedURLID());
    } else if (const auto course = material->course()) {
      if (!course->feedURL().isNull()) take(byFeedURL, course->feedURL());
      if (const quint64 storeID = EDUtil::tarvidIDFromCourseFeedURL(course->feedURL())) take(byCourseStoreID, storeID);
      if (course->tarvidID() != 0) take(byPlaylistID, course->tarvidID());
    }
    const QString guid = material->feedItemGUID();
    const QString title = material->title();
    const MPMediaType kind = material->isVideo() ? kEDMediaLibraryVideoKindMask : kEDMediaLibraryAudioKindMask;
    for (const int at : own) {
      for (const auto &item : albums[size_t(at)].collection->items()) {
        const QString itemGUID = item->valueForProperty(MPMediaItemPropertyPodcastGUID).toString();
        const bool matches = (!itemGUID.isNull() && itemGUID == guid) ||
                             (!title.isNull() && (item->mediaType() & kind) &&
                              stringProperty(*item, MPMediaItemPropertyTitle).compare(title, Qt::CaseInsensitive) == 0);
        if (matches) {
          setLocalURL(*material, item->valueForProperty(MPMediaItemPropertyAssetURL).toString());
          if (const quint64 pid = item->persistentID(); pid != 0) material->setCorvanePersistentID(pid);
          updated.append(material->materialID());
        }
        if (isCancelled()) return true;
      }
    }
  }
  if (moc()->hasChanges() && saveContextIfNeeded()) postDownloadUpdates(updated);
  return true;
}

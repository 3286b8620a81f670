#include "Sync/EDLegacyRemoteSync.h"
#include "Controllers/Library/EDCourseCoverCache.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSPredicate.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/NSURLRequest.h"
#include "Foundation/NSURLResponse.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Network/Reachability+EDAdditions.h"
#include "Networking/QVPodcastParser.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDMissingService.h"
#include "Text/NSString+QVAdditions.h"
#include "Text/QVHTMLStripper.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <mutex>
#include <set>

using ED::logMissingServiceOnce;

namespace {

constexpr char kLegacySyncMethodName[] = "-[EDLegacyRemoteSync syncLegacyCourses]";

// The last sync's feed failures by course ID, read by the screens on the main thread.
std::mutex g_feedFailuresMutex;
QHash<QString, QString> g_feedFailures;

void EDLegacyRemoteSync_noteFeedFailure(const QString &courseID, const QString &failure) {
  {
    std::lock_guard lock(g_feedFailuresMutex);
    if (g_feedFailures.value(courseID) == failure) return;
    if (failure.isEmpty())
      g_feedFailures.remove(courseID);
    else
      g_feedFailures.insert(courseID, failure);
  }
  dispatch_async(dispatch_get_main_queue(), [courseID] {
    NSNotificationCenter::defaultCenter()->postNotificationName(kEDLegacyCourseFeedFailureDidChangeNotification, {},
                                                                {{QStringLiteral("courseID"), courseID}});
  });
}
constexpr double kFeedTimeout = 30.0;
// The connection's own time-out (restarted by every piece of data) ends a stalled transfer; this
// bound only keeps a large feed on a slow line from holding the queue for ever.
constexpr double kFeedTransferLimit = 600.0;
constexpr double kRefreshInterval = 3600.0;
constexpr NSInteger kPlaceholderHidden = 2;

// The entity and type of a new material by the item's type; nothing for any other type.
struct EpisodeKind {
  QString entityName, materialType;
  bool timed = false;
};

std::optional<EpisodeKind> episodeKindForUTI(const QString &uti) {
  if (uti == QLatin1String("public.audio")) return EpisodeKind{EDMaterialAV::entityName, QStringLiteral("audio"), true};
  if (uti == QLatin1String("public.movie")) return EpisodeKind{EDMaterialAV::entityName, QStringLiteral("video"), true};
  if (uti == QLatin1String("com.adobe.pdf"))
    return EpisodeKind{EDMaterialDocument::entityName, QStringLiteral("document")};
  if (uti == QLatin1String("public.epub")) return EpisodeKind{EDMaterialBook::entityName, QStringLiteral("book")};
  return std::nullopt;
}

// A material without title or type never matches by title.
bool matchesByTitle(const EDMaterial &material, const QVPodcastFeedItem &item) {
  const QString title = material.title(), uti = material.uti();
  if (title.isNull() || uti.isNull()) return false;
  return uti == item.uti() && !item.title().isNull() &&
         NSString::localizedCaseInsensitiveCompare(title, item.title()) == NSOrderedSame;
}

// The course's materials in fetch order, indexed so an item finds the first material that
// matches it without testing every one: by GUID where item and material have one, else by
// stream URL, else by title and type. A material is indexed again after each write, since the
// write may change what it matches.
class FeedMaterialIndex {
public:
  explicit FeedMaterialIndex(std::vector<EDMaterialPtr> materials) : m_materials(std::move(materials)) {
    m_keys.resize(m_materials.size());
    m_positions.reserve(qsizetype(m_materials.size()));
    // Nearly every episode has a GUID and a stream URL: sized once rather than grown.
    m_byGUID.reserve(qsizetype(m_materials.size()));
    m_byStream.reserve(qsizetype(m_materials.size()));
    for (int i = 0; i < int(m_materials.size()); ++i) {
      m_positions.insert(m_materials[size_t(i)].get(), i);
      add(i);
    }
  }

  EDMaterialPtr firstMatch(const QVPodcastFeedItem &item) const {
    int best = std::numeric_limits<int>::max();
    auto consider = [&best](const QHash<QString, std::set<int>> &index, const QString &key) {
      auto found = index.constFind(key);
      if (found != index.constEnd() && !found->empty()) best = std::min(best, *found->begin());
    };
    const bool itemHasGUID = QV::isNotWhitespace(item.guid());
    if (itemHasGUID) {
      consider(m_byGUID, item.guid());
      consider(m_byStreamWithoutGUID, item.enclosureURL());
    } else {
      consider(m_byStream, item.enclosureURL());
    }
    for (int i : itemHasGUID ? m_byTitleWithoutGUID : m_byTitle) {
      if (i >= best) break;
      if (matchesByTitle(*m_materials[size_t(i)], item)) best = i;
    }
    return best == std::numeric_limits<int>::max() ? nullptr : m_materials[size_t(best)];
  }

  void reindex(const EDMaterialPtr &material) {
    const auto it = m_positions.constFind(material.get());
    if (it == m_positions.constEnd()) return;
    const int i = it.value();
    // Most writes leave both keys as they were: nothing to move.
    const Keys &keys = m_keys[size_t(i)];
    if (keys == Keys{material->feedItemGUID(), material->streamURL()}) return;
    remove(i);
    add(i);
  }

private:
  struct Keys {
    QString guid, streamURL;
    // A null key is no key, unlike an empty one.
    bool operator==(const Keys &other) const {
      auto same = [](const QString &a, const QString &b) { return a.isNull() == b.isNull() && a == b; };
      return same(guid, other.guid) && same(streamURL, other.streamURL);
    }
  };

  void add(int i) {
    const auto &material = m_materials[size_t(i)];
    Keys &keys = m_keys[size_t(i)] = {material->feedItemGUID(), material->streamURL()};
    if (!keys.guid.isNull()) m_byGUID[keys.guid].insert(i);
    if (!keys.streamURL.isNull()) {
      m_byStream[keys.streamURL].insert(i);
      if (keys.guid.isNull()) m_byStreamWithoutGUID[keys.streamURL].insert(i);
    } else {
      m_byTitle.insert(i);
      if (keys.guid.isNull()) m_byTitleWithoutGUID.insert(i);
    }
  }
  void remove(int i) {
    const Keys &keys = m_keys[size_t(i)];
    if (!keys.guid.isNull()) m_byGUID[keys.guid].erase(i);
    if (!keys.streamURL.isNull()) {
      m_byStream[keys.streamURL].erase(i);
      m_byStreamWithoutGUID[keys.streamURL].erase(i);
    }
    m_byTitle.erase(i);
    m_byTitleWithoutGUID.erase(i);
  }

  std::vector<EDMaterialPtr> m_materials;
  // Where each material stands, so a write's reindex does not search the course.
  QHash<const EDMaterial *, int> m_positions;
  std::vector<Keys> m_keys;
  QHash<QString, std::set<int>> m_byGUID, m_byStream, m_byStreamWithoutGUID;
  std::set<int> m_byTitle, m_byTitleWithoutGUID;
};

// The undecoded value of `key` in a query, as the kit's query dictionary holds it (pieces split at
// "&", each exactly one "=", keys percent-decoded, the last piece winning), without building the
// dictionary: the feed sync reads one key of every episode's query.
QString queryValue(QStringView query, QStringView key) {
  QString value;
  for (const QStringView piece : query.tokenize(u'&')) {
    const qsizetype equals = piece.indexOf(u'=');
    if (equals < 0 || piece.indexOf(u'=', equals + 1) >= 0) continue;
    const QStringView name = piece.left(equals);
    if (name.contains(u'%') ? QV::stringByRemovingPercentEscapes(name.toString()) == key : name == key)
      value = piece.mid(equals + 1).toString();
  }
  return value;
}

// The reporting text of an enclosure's query: its "a" parameter, unescaped, when that carries a
// non-zero "v" of its own.
QString reportingParametersFromQuery(const QString &query) {
  if (!QV::isNotWhitespace(query)) return QString();
  const QString a = QV::stringByRemovingPercentEscapes(queryValue(query, u"a"));
  if (!QV::isNotWhitespace(a)) return QString();
  if (queryValue(a, u"v").toLongLong() == 0) return QString();
  return a;
}

} // namespace

EDLegacyRemoteSyncServices EDLegacyRemoteSyncServices::standardServices() {
  EDLegacyRemoteSyncServices services;
  services.fetchData = [](const NSURL &url) {
    return EDSyncOperation::synchronousDataWithURL(url).value_or(QByteArray());
  };
  services.addDownload = [](const NSManagedObjectIDPtr &materialID) {
    if (auto handler = EDEnhancedCourseSync::autoDownloadHandler()) {
      handler(materialID);
      return;
    }
    static std::once_flag told;
    logMissingServiceOnce(told, "automatic downloads");
  };
  // Read at each call: the cloud sync installs its hooks on the library after start-up.
  services.updateCloudSyncModificationDate = [] {
    if (const auto stamp = EDCourseLibrary::sharedInstance()->services().updateCloudSyncModificationDate) {
      stamp();
      return;
    }
    static std::once_flag told;
    logMissingServiceOnce(told, "the cloud course list");
  };
  EDCourseCoverCache::serveSyncCovers(services.hasCachedCovers, services.storeCover, true);
  return services;
}

EDLegacyRemoteSync::EDLegacyRemoteSync(EDLegacyRemoteSyncServices services) : m_services(std::move(services)) {}

EDLegacyRemoteSync::~EDLegacyRemoteSync() = default;

void EDLegacyRemoteSync::main() {
  scheduleDummyTimer();
  m_newlyAddedMaterials.clear();
  if (createPrivateContext()) syncLegacyCourses();
  invalidateDummyTimer();
  releasePrivateContext();
}

void EDLegacyRemoteSync::syncLegacyCourses() {
  if (isCancelled()) return;
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDLegacyCourse::entityName);
  request->setReturnsObjectsAsFaults(false);
  request->setFetchBatchSize(10);
  request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("lastRemoteUpdateTime"), true)});
  if (m_ignoreLastUpdateTime)
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("hidden != %d"), kPlaceholderHidden));
  else
    request->setPredicate(NSPredicate::predicateWithFormat(
        QStringLiteral(
            "hidden != %d AND (lastRemoteUpdateTime == NULL OR (subscribed == YES AND lastRemoteUpdateTime < %@) )"),
        kPlaceholderHidden, NSDate::dateWithTimeIntervalSinceNow(-kRefreshInterval)));
  NSErrorPtr error;
  const auto courses = moc()->executeFetchRequestOf<EDLegacyCourse>(request, &error);
  QV::logRecursively(error);

  for (const auto &course : courses) {
    if (isCancelled()) return;
    if (auto reachability = ED::sharedReachability();
        reachability && reachability->currentReachabilityStatus() == NotReachable)
      return;
    m_newlyAddedMaterials.clear();
    const QString feedURL = course->feedURL();
    if (feedURL.isNull()) continue;
    const NSURL url = NSURL::URLWithString(feedURL);
    if (url.isNil()) continue;

    const std::optional<QByteArray> data = downloadFeed(url);
    if (isCancelled()) continue;
    if (data) {
      auto feed = QVPodcastParser::make()->parseWithData(*data);
      if (isCancelled()) return;
      if (course->hidden() == 1) course->setHidden(0);
      if (!feed) m_feedFailure = NSLocalizedString(QStringLiteral("FEED_FAILED_UNREADABLE"));
      syncParsedFeed(feed, course);
    }
    EDLegacyRemoteSync_noteFeedFailure(course->courseID(), m_feedFailure);

    const auto previous = course->lastRemoteUpdateTime();
    course->setLastRemoteUpdateTime(NSDate::date());
    // A failure is logged by the save; the course is tried again on the next run.
    (void)saveContextIfNeeded();
    if (!previous) {
      static std::once_flag told;
      if (m_services.updateCloudSyncModificationDate)
        m_services.updateCloudSyncModificationDate();
      else
        logMissingServiceOnce(told, "the cloud course list");
    }
    processAutoDownloadOfMaterials(m_newlyAddedMaterials, course);
  }
}

QString EDLegacyRemoteSync::feedFailureForCourseID(const QString &courseID) {
  std::lock_guard lock(g_feedFailuresMutex);
  return g_feedFailures.value(courseID);
}

std::optional<QByteArray> EDLegacyRemoteSync::downloadFeed(const NSURL &url) {
  m_feedData.reset();
  m_feedFailure.clear();
  NSURLRequest request(url, NSURLRequestReloadIgnoringLocalCacheData, kFeedTimeout);
  auto connection =
      std::make_shared<NSURLConnection>(request, std::static_pointer_cast<EDLegacyRemoteSync>(shared_from_this()));
  m_downloadingFeed = true;
  connection->start();
  if (!waitWhile([this] { return m_downloadingFeed.load(); }, kLegacySyncMethodName, kFeedTransferLimit)) {
    // Cancelled, or no end in sight: whatever arrived is incomplete.
    connection->cancel();
    m_downloadingFeed = false;
    m_feedData.reset();
    if (!isCancelled()) m_feedFailure = NSLocalizedString(QStringLiteral("FEED_FAILED_UNREADABLE"));
  }
  return std::exchange(m_feedData, std::nullopt);
}

void EDLegacyRemoteSync::didReceiveResponse(const NSURLConnectionPtr &, const NSURLResponsePtr &response) {
  m_feedData.reset();
  auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
  if (!http || http->statusCode() < 200 || http->statusCode() > 299) {
    m_feedFailure = NSStringWithFormat(NSLocalizedString(QStringLiteral("FEED_FAILED_STATUS")),
                                       QString::number(http ? http->statusCode() : 0));
    return;
  }
  // The response's MIME type comes without its parameters ("; charset=…").
  const QString type = http->MIMEType();
  if (type == QLatin1String("application/rss+xml") || type == QLatin1String("application/atom+xml"))
    m_feedData = QByteArray();
  else
    m_feedFailure = NSLocalizedString(QStringLiteral("FEED_FAILED_UNREADABLE"));
}

void EDLegacyRemoteSync::didReceiveData(const NSURLConnectionPtr &, const QByteArray &data) {
  if (m_feedData) m_feedData->append(data);
}

void EDLegacyRemoteSync::connectionDidFinishLoading(const NSURLConnectionPtr &) { m_downloadingFeed = false; }

void EDLegacyRemoteSync::didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &error) {
  // A partial feed would read as one whose missing episodes are gone: it is dropped, not parsed.
  QV::logRecursively(error);
  m_feedData.reset();
  // The transport's failures already read as plain words.
  if (error)
    m_feedFailure =
        NSStringWithFormat(NSLocalizedString(QStringLiteral("FEED_FAILED_TRANSPORT")), error->localizedDescription());
  m_downloadingFeed = false;
}

void EDLegacyRemoteSync::syncParsedFeed(const QVPodcastFeedPtr &feed, const std::shared_ptr<EDLegacyCourse> &course) {
  if (!feed || !course) return;
  auto setIfNotBlank = [](const QString &value, auto &&setter) {
    if (QV::isNotWhitespace(value)) setter(value);
  };
  setIfNotBlank(feed->updatedFeedURL(), [&](const QString &v) { course->setFeedURL(v); });
  setIfNotBlank(feed->feedDescription(), [&](const QString &v) { course->setCourseDescription(v); });
  setIfNotBlank(feed->category(), [&](const QString &v) { course->setCategory(v); });
  setIfNotBlank(feed->author(), [&](const QString &v) { course->setAlbumArtist(v); });
  setIfNotBlank(feed->provider(), [&](const QString &v) { course->setInstitutionName(v); });
  if (!isCancelled() && QV::isNotWhitespace(feed->imageURL())) syncCoverArt(feed->imageURL(), course);
  if (!feed->items().empty()) syncFeedItems(feed->items(), course);
}

void EDLegacyRemoteSync::syncCoverArt(const QString &imageURL, const std::shared_ptr<EDLegacyCourse> &course) {
  static std::once_flag told;
  if (!m_services.storeCover) return logMissingServiceOnce(told, "the shelf's cover cache");
  if (imageURL == course->coverArtURL() && m_services.hasCachedCovers && m_services.hasCachedCovers(course->courseID()))
    return;
  const NSURL url = NSURL::URLWithString(imageURL);
  if (url.isNil() || !m_services.fetchData) return;
  const QByteArray data = m_services.fetchData(url);
  if (data.isEmpty()) return;
  auto cover = UIImage::imageWithData(data);
  if (!cover) return;
  m_services.storeCover(course, cover);
  course->setCoverArtURL(imageURL);
  course->setCoverArtSource(2);
}

void EDLegacyRemoteSync::syncFeedItems(const std::vector<QVPodcastFeedItemPtr> &items,
                                       const std::shared_ptr<EDLegacyCourse> &course) {
  if (items.empty() || !course) return;
  FeedMaterialIndex materials(ED::fetchRows<EDMaterial>(
      moc(), EDMaterial::entityName, NSPredicate::predicateWithFormat(QStringLiteral("course == %@"), course)));
  std::vector<EDMaterialPtr> created;
  for (const auto &item : items) {
    if (auto match = materials.firstMatch(*item)) {
      syncFeedItem(item, match);
      materials.reindex(match);
      continue;
    }
    if (!QV::isNotWhitespace(item->enclosureURL())) continue;
    const auto kind = episodeKindForUTI(item->uti());
    if (!kind) continue;
    auto material = NSEntityDescription::insertNewObjectForEntityForName<EDMaterial>(kind->entityName, moc());
    material->setMaterialType(kind->materialType);
    if (kind->timed)
      if (auto av = std::dynamic_pointer_cast<EDMaterialAV>(material)) av->setDuration(item->duration());
    material->setIsInLegacyCourse(true);
    material->setPodcastIsLumora(true);
    m_newlyAddedMaterials.push_back(material);
    syncFeedItem(item, material);
    created.push_back(material);
  }
  for (const auto &material : created) {
    material->setCourse(course);
    material->generateLegacyMaterialID();
  }
  // A failure is logged by the save.
  (void)saveContextIfNeeded();
}

void EDLegacyRemoteSync::syncFeedItem(const QVPodcastFeedItemPtr &item, const std::shared_ptr<EDMaterial> &material) {
  // Setters leave a value that is already stored untouched.
  if (!item->guid().isEmpty()) material->setFeedItemGUID(item->guid());
  if (QV::isNotWhitespace(item->title())) material->setTitle(item->title());
  const QString enclosure = item->enclosureURL();
  if (QV::isNotWhitespace(enclosure) && enclosure != material->streamURL()) {
    material->setStreamURL(enclosure);
    material->setDownloadURL(enclosure);
  }
  const QString reporting = reportingParametersFromQuery(item->enclosureParameterString());
  if (QV::isNotWhitespace(reporting)) material->setReportingParameters(reporting);
  if (QV::isNotWhitespace(item->author())) material->setAttribution(item->author());
  if (QV::isNotWhitespace(item->category())) material->setCategory(item->category());
  if (material->fileSize() == 0 && item->byteSize() != 0) material->setFileSize(item->byteSize());
  if (QV::isNotWhitespace(item->mimeType())) material->setMimeType(item->mimeType());
  if (QV::isNotWhitespace(item->uti())) material->setUti(item->uti());
  if (item->pubDate()) material->setDateCreated(item->pubDate());
  const QString description = QVHTMLStripper().stripHTMLString(item->itemDescription());
  if (QV::isNotWhitespace(description)) material->setMaterialDescription(description);
  // The rank is kept as the track number's 32 bits.
  if (quint32(material->rank()) != item->trackNum()) material->setRank(qint32(item->trackNum()));
  material->setIsExplicit(item->isExplicit());
}

void EDLegacyRemoteSync::processAutoDownloadOfMaterials(const std::vector<std::shared_ptr<EDMaterial>> &materials,
                                                        const std::shared_ptr<EDLegacyCourse> &course) {
  if (!course || !course->autoDownload() || !m_services.addDownload) return;
  for (const auto &material : materials)
    m_services.addDownload(material->objectID());
}

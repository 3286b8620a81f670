#pragma once
// Mirrors legacy courses from their podcast feeds: fetches the feed of every course that is due,
// one at a time over a plain URL connection on the operation's thread, and merges it into the
// course (its texts, cover and one material per episode). Values are written only when they
// change, so an unchanged feed moves nothing but the course's time stamp. New episodes of courses
// that download automatically are handed to the downloader.

#include "CoreData/NSManagedObjectID.h"
#include "Foundation/NSURLConnection.h"
#include "Networking/QVPodcastFeed.h"
#include "Sync/EDSyncOperation.h"
#include "UIKit/UIImage.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EDLegacyCourse;
class EDMaterial;

// What the sync needs from outside the store. A missing member skips its step (said once in the log).
struct EDLegacyRemoteSyncServices {
  // A blocking fetch of the cover picture on the operation's thread; empty when it failed.
  std::function<QByteArray(const NSURL &url)> fetchData;
  // The shelf's cover cache holds a cover for the course ID.
  std::function<bool(const QString &courseID)> hasCachedCovers;
  // Composes the course's shelf cover (a collection's) from the picture and caches it.
  std::function<void(const std::shared_ptr<EDLegacyCourse> &course, const UIImagePtr &cover)> storeCover;
  // Stamps the cloud course list after a course's first refresh.
  std::function<void()> updateCloudSyncModificationDate;
  // Queues the automatic download of a saved material.
  std::function<void(const NSManagedObjectIDPtr &materialID)> addDownload;

  // Pictures through the bounded blocking fetch of the sync threads; downloads through the handler
  // the downloader installed for course syncs.
  static EDLegacyRemoteSyncServices standardServices();
};

inline const QString kEDLegacyCourseFeedFailureDidChangeNotification =
    QStringLiteral("EDLegacyCourseFeedFailureDidChange");

class EDLegacyRemoteSync : public EDSyncOperation, public NSURLConnectionDelegate {
public:
  explicit EDLegacyRemoteSync(EDLegacyRemoteSyncServices services = EDLegacyRemoteSyncServices::standardServices());
  ~EDLegacyRemoteSync() override;

  // Set by the creator before queueing: every course that is not a placeholder is fetched.
  bool ignoreLastUpdateTime() const { return m_ignoreLastUpdateTime; }
  void setIgnoreLastUpdateTime(bool value) { m_ignoreLastUpdateTime = value; }
  bool downloadingFeed() const { return m_downloadingFeed.load(); }
  // The materials made while the current course's feed was merged.
  const std::vector<std::shared_ptr<EDMaterial>> &newlyAddedMaterials() const { return m_newlyAddedMaterials; }

  void main() override;

  // Why the collection's feed could not be read at its last sync, in plain words; empty when it
  // was read (or not tried yet). Changes are posted as
  // kEDLegacyCourseFeedFailureDidChangeNotification (user info "courseID") on the main thread.
  static QString feedFailureForCourseID(const QString &courseID);

  // Steps of the run, on the operation's thread.
  void syncLegacyCourses();
  void syncParsedFeed(const QVPodcastFeedPtr &feed, const std::shared_ptr<EDLegacyCourse> &course);
  void syncFeedItems(const std::vector<QVPodcastFeedItemPtr> &items, const std::shared_ptr<EDLegacyCourse> &course);
  void syncFeedItem(const QVPodcastFeedItemPtr &item, const std::shared_ptr<EDMaterial> &material);
  void processAutoDownloadOfMaterials(const std::vector<std::shared_ptr<EDMaterial>> &materials,
                                      const std::shared_ptr<EDLegacyCourse> &course);

  // The feed connection, on the operation's thread while it waits.
  void didReceiveResponse(const NSURLConnectionPtr &connection, const NSURLResponsePtr &response) override;
  void didReceiveData(const NSURLConnectionPtr &connection, const QByteArray &data) override;
  void connectionDidFinishLoading(const NSURLConnectionPtr &connection) override;
  void didFailWithError(const NSURLConnectionPtr &connection, const NSErrorPtr &error) override;

private:
  // The bytes of the course's feed when an acceptable answer arrived whole; nothing otherwise.
  std::optional<QByteArray> downloadFeed(const NSURL &url);
  void syncCoverArt(const QString &imageURL, const std::shared_ptr<EDLegacyCourse> &course);

  EDLegacyRemoteSyncServices m_services;
  bool m_ignoreLastUpdateTime = false;
  std::atomic<bool> m_downloadingFeed{false};
  std::optional<QByteArray> m_feedData;
  // Why the feed now loading gave no feed; empty while nothing went wrong.
  QString m_feedFailure;
  std::vector<std::shared_ptr<EDMaterial>> m_newlyAddedMaterials;
};

using EDLegacyRemoteSyncPtr = std::shared_ptr<EDLegacyRemoteSync>;

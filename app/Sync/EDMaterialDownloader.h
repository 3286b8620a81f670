#pragma once
// Gets course materials onto the device through the store download manager: builds a job for a
// material (after resolving the redirect of an uploaded item), buys store materials, cancels, and
// keeps the material's download fields in step with its job: progress for the screens, the local
// copy at completion, a reset when the job is cancelled or the purchase fails.
//
// Threads: addDownloadWithMaterial(material, autodownload) and processDownloadQueue() may be called
// from any thread; everything else runs on the main thread, where the materials of the main
// context live. The manager's job list is walked on one serial queue, which hands progress to the
// main thread without waiting and completions and cancellations waiting.

#include "CoreData/NSManagedObjectID.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/dispatch.h"
#include "Store/KSDownloadManager.h"
#include "Store/KSPurchase.h"
#include "Sync/EDPendingRedirectDownload.h"
#include "Sync/EDTimeBackoffInfo.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class EDMaterial;
class NSManagedObjectContext;

inline const QString kEDMaterialDownloadDidUpdateNotification =
    QStringLiteral("EDMaterialDownloadDidUpdateNotification");
inline const QString kEDDownloadManagerFailedNotification = QStringLiteral("Download Manager Failed");
inline const QString kEDPodcastDownloadsFromEnhancedFilename = QStringLiteral("epsdViaEnhanced.plist");
inline const QString kEDMaterialDownloaderPersistenceIdentifier = QStringLiteral("com.zelvar.lumora");

// Keys of a material's progress record.
inline const QString kEDDownloadPercentKey = QStringLiteral("downloadPercent");
inline const QString kEDDownloadTimeRemainingKey = QStringLiteral("downloadTimeRemaining");
inline const QString kEDDownloadedBytesKey = QStringLiteral("downloadedBytes");
inline const QString kEDDownloadSizeKey = QStringLiteral("downloadSize");
inline const QString kEDCanCancelDownloadKey = QStringLiteral("canCancelDownload");

// Carries a download request to the main thread.
class EDMaterialDownloadRequestInfo {
public:
  EDMaterialDownloadRequestInfo(NSManagedObjectIDPtr materialObjectID, bool autodownload)
      : m_materialObjectID(std::move(materialObjectID)), m_autodownload(autodownload) {}
  const NSManagedObjectIDPtr &materialObjectID() const { return m_materialObjectID; }
  bool autodownload() const { return m_autodownload; }
  QString description() const;

private:
  NSManagedObjectIDPtr m_materialObjectID;
  bool m_autodownload;
};
using EDMaterialDownloadRequestInfoPtr = std::shared_ptr<EDMaterialDownloadRequestInfo>;

class EDMaterialDownloader : public KSDownloadManagerObserver,
                             public KSPurchaseRequestDelegate,
                             public NSURLConnectionDelegate,
                             public std::enable_shared_from_this<EDMaterialDownloader> {
public:
  using ManagerFactory = std::function<KSDownloadManagerPtr(const KSDownloadManagerOptions &options)>;
  // Runs the media-library sync after that many seconds; without one, the course library's
  // scheduleMediaLibrarySyncAfterTime does (tests record the calls instead).
  using MediaLibrarySyncScheduler = std::function<void(double seconds)>;

  // The one downloader, made on first use with the store's download manager.
  static std::shared_ptr<EDMaterialDownloader> sharedInstance();
  // Tests: a downloader over the manager the factory makes, and the one sharedInstance() answers
  // (null: a real one is made again on the next use).
  static std::shared_ptr<EDMaterialDownloader> makeWithManagerFactory(const ManagerFactory &factory);
  static void setSharedInstance(std::shared_ptr<EDMaterialDownloader> downloader);
  static void setMediaLibrarySyncScheduler(MediaLibrarySyncScheduler scheduler);

  ~EDMaterialDownloader() override;
  EDMaterialDownloader(const EDMaterialDownloader &) = delete;
  EDMaterialDownloader &operator=(const EDMaterialDownloader &) = delete;

  // The ten job kinds the manager is set up for.
  static const QStringList &validDownloadKinds();
  // By material type: video and audio go to the media library when they are episodes (or uploads
  // it may take), else they are documents; documents and images are documents; books are e-books;
  // null for anything else.
  static QString downloadKindForMaterial(const std::shared_ptr<EDMaterial> &material);
  // YES for a deleted material or one the main context no longer has; NO for nil.
  static bool isMaterialDeleted(const std::shared_ptr<EDMaterial> &material);
  static KSDownloadManagerOptions downloadManagerOptions();
  // Whether a caching server may serve the URL's host.
  static bool isCacheableDownloadWithURL(const NSURL &url);

  const KSDownloadManagerPtr &downloadManager() const { return m_downloadManager; }

  // Starting. Every refusal is silent and leaves the material as it is.
  void addDownloadWithMaterial(const std::shared_ptr<EDMaterial> &material, bool autodownload);
  void addDownloadWithRequestInfo(const EDMaterialDownloadRequestInfoPtr &info);
  void addDownloadWithMaterial(const std::shared_ptr<EDMaterial> &material, const NSURL &downloadURL,
                               bool autodownload);
  // A store GET of the URL with one media asset; nil for a URL that makes no request.
  KSDownloadPtr newDownloadWithURL(const NSURL &url, quint64 fileSize) const;
  void addPurchaseWithMaterial(const std::shared_ptr<EDMaterial> &material);
  void cancelDownloadForMaterial(const std::shared_ptr<EDMaterial> &material);
  // The manager's job whose identifier is the material's downloadID; nil when none.
  KSDownloadPtr downloadForMaterial(const std::shared_ptr<EDMaterial> &material) const;
  // State 0, no local URL, no downloadID; saved.
  void resetDownloadStateOfMaterial(const std::shared_ptr<EDMaterial> &material);

  // The enhanced-episode list: legacy material IDs of episodes downloaded into the media library
  // for an enhanced course. Readable from any thread.
  QVariantMap podcastDownloadsFromEnhanced() const;
  // Drops an entry (its content was deleted) and writes the list.
  void removePodcastDownloadFromEnhanced(const QString &legacyMaterialID);
  // Writes the list whole, atomically; false (logged) when it cannot be written.
  [[nodiscard]] bool savePodcastDownloadsFromEnhancedFile() const;
  // Material ID -> progress record; main thread.
  const QHash<QString, QVariantMap> &progressDownloadData() const { return m_progressDownloadData; }

  // Matching a job to its material (main thread).
  std::shared_ptr<EDMaterial> materialForDownloadID(qint64 downloadID);
  std::shared_ptr<EDMaterial> materialForDownload(const KSDownloadPtr &download);

  // Walks the manager's jobs on the serial queue; from any thread. A walk asked for while one is
  // still waiting to start is that walk.
  void processDownloadQueue();
  // Main thread.
  void processDownloading(const KSDownloadPtr &download);
  void processDownloadComplete(const KSDownloadPtr &download);
  void processDownloadCanceled(const KSDownloadPtr &download);
  void processPurchaseFailed(const KSPurchasePtr &purchase);
  // Posts on the main thread without waiting.
  static void postNotification(const QString &name, const NSNotificationObject &object, const QVariantMap &userInfo);

  // Walks of the job list that have ended; tests wait on it.
  int completedQueueWalks() const { return m_completedWalks.load(); }

  // The manager's observer callbacks.
  void downloadManagerDownloadStatesDidChange(KSDownloadManager &manager,
                                              const std::vector<KSDownloadPtr> &downloads) override;
  void downloadManagerDownloadsDidChange(KSDownloadManager &manager) override;
  // Purchases.
  void purchaseDidSucceed(const KSPurchaseRequestPtr &request, const KSPurchasePtr &purchase) override;
  void purchaseDidFail(const KSPurchaseRequestPtr &request, const KSPurchasePtr &purchase,
                       const NSErrorPtr &error) override;
  // The redirect probe.
  std::optional<NSURLRequest> willSendRequest(const NSURLConnectionPtr &connection, const NSURLRequest &request,
                                              const NSURLResponsePtr &redirectResponse) override;
  void didReceiveResponse(const NSURLConnectionPtr &connection, const NSURLResponsePtr &response) override;
  void didFailWithError(const NSURLConnectionPtr &connection, const NSErrorPtr &error) override;

private:
  struct Token {};

public:
  EDMaterialDownloader(Token, const ManagerFactory &factory);

private:
  void loadPodcastDownloadsFromEnhanced();
  void addPodcastDownloadFromEnhanced(const QString &legacyMaterialID);
  void startRedirectProbe(const std::shared_ptr<EDMaterial> &material, const NSURL &url, bool autodownload);
  void resolveRedirectProbe(const NSURLConnectionPtr &connection, const NSURL &downloadURL);
  // `full`: a lookup that ignores the back-off (at Finished and Canceled).
  std::shared_ptr<EDMaterial> materialForDownload(const KSDownloadPtr &download, bool full);
  std::shared_ptr<EDMaterial> materialByOtherProperties(const KSDownloadPtr &download);
  void forgetDownload(qint64 downloadID);
  void walkDownloadQueue();
  void cancelDownloadOfDeletedMaterial(const KSDownloadPtr &download);
  QString uniqueDocumentPath(const QString &folder, const QString &filename) const;

  KSDownloadManagerPtr m_downloadManager;
  dispatch_queue_t m_walkQueue;
  std::atomic<bool> m_walkPending = false;
  std::atomic<int> m_completedWalks = 0;

  // Main thread only.
  QHash<QString, EDPendingRedirectDownloadPtr> m_downloadsPendingRedirect; // probe URL -> probe
  QHash<qint64, std::shared_ptr<EDMaterial>> m_downloadMaterialMap;
  QHash<QString, QVariantMap> m_progressDownloadData;
  QHash<qint64, EDTimeBackoffInfoPtr> m_downloadLookupTimes;
  QSet<QString> m_promisedDestinations; // document paths given to jobs in this run

  // Also read by the media-library sync on its thread.
  mutable std::mutex m_podcastLock;
  QVariantMap m_podcastDownloadsFromEnhanced;
};
using EDMaterialDownloaderPtr = std::shared_ptr<EDMaterialDownloader>;

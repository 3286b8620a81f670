#include "Sync/EDMaterialDownloader.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSPredicate.h"
#include "Device/QVDevice.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSThread.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"
#include "Library/EDUtil.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterial.h"
#include "Network/Reachability+EDAdditions.h"
#include "Store/KSStoreThread.h"
#include "Sync/EDContentCacheLocator.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDMaterialManager.h"
#include "Sync/EDMaterialReporter.h"
#include "Text/NSString+QVAdditions.h"
#include "UIKit/UIAlertView.h"

#include <QSet>

#include <cfloat>
#include <cmath>

namespace {

std::mutex gSharedMutex;
std::shared_ptr<EDMaterialDownloader> gShared;
EDMaterialDownloader::MediaLibrarySyncScheduler gMediaLibrarySyncScheduler;

NSManagedObjectContextPtr mainContext() { return EDCourseLibrary::sharedInstance()->libraryMoc(); }

// A failed save of a material is logged; the downloader goes on with what it has.
void saveContextOf(const std::shared_ptr<EDMaterial> &material) {
  auto context = material ? material->managedObjectContext() : nullptr;
  if (!context) return;
  NSErrorPtr error;
  if (!context->save(&error)) QV::logRecursively(error);
}

bool isBlank(const QString &text) { return !QV::isNotWhitespace(text); }

bool isNetworkReachable() {
  const auto reachability = ED::sharedReachability();
  return !reachability || reachability->currentReachabilityStatus() != 0;
}

QString enhancedListPath() {
  return QV::applicationDocumentsDirectory() + QLatin1Char('/') + kEDPodcastDownloadsFromEnhancedFilename;
}

// The destination file URL string of a job's first media asset; null when none.
QString destinationOf(const KSDownloadPtr &download) {
  const auto assets = download->assetsForType(KSDownloadAssetTypeMedia);
  return assets.empty() ? QString()
                        : assets.front()->valueForProperty(KSDownloadAssetPropertyDestinationURL).toString();
}

void addArtworkAsset(const KSDownloadPtr &download, const QString &coverArtURL) {
  if (coverArtURL.isEmpty()) return;
  const NSURL url = NSURL::URLWithString(coverArtURL);
  if (url.isNil()) return;
  download->addAssetForType(std::make_shared<KSDownloadAsset>(KSURLRequestProperties(url)), KSDownloadAssetTypeArtwork);
}

void postMaterialDisplayChanged(const NSManagedObjectIDPtr &objectID) {
  if (!objectID) return;
  NSNotificationCenter::defaultCenter()->postNotificationName(
      kEDMaterialManagerMaterialDisplayChangedNotification,
      NSNotificationObject(objectID->URIRepresentation().absoluteString()));
}

} // namespace

QString EDMaterialDownloadRequestInfo::description() const {
  return QStringLiteral("<EDMaterialDownloadRequestInfo>. Material Object ID: %1 Autodownload: %2")
      .arg(m_materialObjectID ? m_materialObjectID->description() : QStringLiteral("(null)"))
      .arg(m_autodownload ? 1 : 0);
}

// Making and finding the downloader.

std::shared_ptr<EDMaterialDownloader> EDMaterialDownloader::sharedInstance() {
  std::lock_guard hold(gSharedMutex);
  if (!gShared) {
    gShared = makeWithManagerFactory(
        [](const KSDownloadManagerOptions &options) { return std::make_shared<KSDownloadManager>(options); });
    // Purchased items arrive as jobs of this same manager (one manager per persistence identifier).
    KSCataloguePurchases::setDownloadManager(gShared->downloadManager());
    // Its manager ends on the store thread: at the application's end, before that thread does.
    static std::once_flag registered;
    std::call_once(registered, [] { platform::atStoreThreadEnd([] { setSharedInstance(nullptr); }); });
  }
  return gShared;
}

std::shared_ptr<EDMaterialDownloader> EDMaterialDownloader::makeWithManagerFactory(const ManagerFactory &factory) {
  auto downloader = std::make_shared<EDMaterialDownloader>(Token{}, factory);
  if (downloader->m_downloadManager) downloader->m_downloadManager->addObserver(downloader);
  return downloader;
}

void EDMaterialDownloader::setSharedInstance(std::shared_ptr<EDMaterialDownloader> downloader) {
  std::shared_ptr<EDMaterialDownloader> old;
  {
    std::lock_guard hold(gSharedMutex);
    old = std::exchange(gShared, std::move(downloader));
  }
  // Let go of outside the lock: its manager's end waits on the store thread.
}

void EDMaterialDownloader::setMediaLibrarySyncScheduler(MediaLibrarySyncScheduler scheduler) {
  std::lock_guard hold(gSharedMutex);
  gMediaLibrarySyncScheduler = std::move(scheduler);
}

EDMaterialDownloader::EDMaterialDownloader(Token, const ManagerFactory &factory)
    : m_walkQueue(dispatch_queue_create("com.zelvar.lumora.downloadqueue")) {
  loadPodcastDownloadsFromEnhanced();
  m_downloadsPendingRedirect.reserve(8);
  if (factory) m_downloadManager = factory(downloadManagerOptions());
  // New materials of the course syncs start here.
  EDEnhancedCourseSync::setAutoDownloadHandler([](const NSManagedObjectIDPtr &materialID) {
    if (!materialID) return;
    auto info = std::make_shared<EDMaterialDownloadRequestInfo>(materialID, true);
    dispatch_async(dispatch_get_main_queue(),
                   [info] { EDMaterialDownloader::sharedInstance()->addDownloadWithRequestInfo(info); });
  });
}

// The kept jobs are not dropped here: they belong to the application across launches, and a
// process that ends destroys this object too.
EDMaterialDownloader::~EDMaterialDownloader() {
  if (m_downloadManager) m_downloadManager->removeObserver(this);
}

const QStringList &EDMaterialDownloader::validDownloadKinds() {
  static const QStringList kinds = KSDownloadAllKinds;
  return kinds;
}

KSDownloadManagerOptions EDMaterialDownloader::downloadManagerOptions() {
  KSDownloadManagerOptions options;
  options.setDownloadKinds(validDownloadKinds());
  options.setPersistenceIdentifier(kEDMaterialDownloaderPersistenceIdentifier);
  options.setShouldFilterExternalOriginatedDownloads(false);
  options.setPrefetchedDownloadProperties({KSDownloadPropertyDownloadPhase, KSDownloadPropertyLibraryItemIdentifier,
                                           KSDownloadPropertyKind, KSDownloadPropertyEncodedErrorData,
                                           KSDownloadAssetPropertyURL, KSDownloadAssetPropertyDestinationURL});
  options.setPrefetchedDownloadExternalProperties(
      {KSDownloadExternalPropertyBytesDownloaded, KSDownloadExternalPropertyBytesTotal,
       KSDownloadExternalPropertyEstimatedTimeRemaining, KSDownloadExternalPropertyPercentComplete});
  return options;
}

QString EDMaterialDownloader::downloadKindForMaterial(const std::shared_ptr<EDMaterial> &material) {
  if (!material) return QString();
  const QString type = material->materialType();
  const bool toMediaLibrary = material->isPodcastEpisode() || material->isUploadedItemDownloadableToMediaLibrary();
  if (type == QLatin1String("video")) return toMediaLibrary ? KSDownloadKindVideoPodcast : KSDownloadKindDocument;
  if (type == QLatin1String("audio")) return toMediaLibrary ? KSDownloadKindPodcast : KSDownloadKindDocument;
  if (type == QLatin1String("document") || type == QLatin1String("image")) return KSDownloadKindDocument;
  if (type == QLatin1String("book")) return KSDownloadKindEBook;
  return QString();
}

bool EDMaterialDownloader::isMaterialDeleted(const std::shared_ptr<EDMaterial> &material) {
  if (!material) return false;
  if (material->isDeleted()) return true;
  const auto objectID = material->objectID();
  if (!objectID) return true;
  auto context = mainContext();
  NSErrorPtr error;
  return !context || !context->existingObjectWithID(objectID, &error);
}

bool EDMaterialDownloader::isCacheableDownloadWithURL(const NSURL &url) {
  return EDContentCacheLocator::isCacheableDownloadWithURL(url);
}

// The enhanced-episode list.

void EDMaterialDownloader::loadPodcastDownloadsFromEnhanced() {
  const QString path = enhancedListPath();
  QVariantMap list;
  if (NSFileManager::defaultManager()->fileExistsAtPath(path)) {
    NSErrorPtr error;
    const QVariant read = NSPropertyListSerialization::propertyListWithContentsOfFile(path, &error);
    if (read.typeId() == QMetaType::QVariantMap)
      list = read.toMap();
    else
      NSLog(QStringLiteral("EDMaterialDownloader: %@ does not read as a dictionary; starting empty"),
            kEDPodcastDownloadsFromEnhancedFilename);
  }
  std::lock_guard hold(m_podcastLock);
  m_podcastDownloadsFromEnhanced = list;
}

QVariantMap EDMaterialDownloader::podcastDownloadsFromEnhanced() const {
  std::lock_guard hold(m_podcastLock);
  return m_podcastDownloadsFromEnhanced;
}

bool EDMaterialDownloader::savePodcastDownloadsFromEnhancedFile() const {
  const QVariantMap list = podcastDownloadsFromEnhanced();
  NSErrorPtr error;
  if (NSPropertyListSerialization::writePropertyListToFile(list, enhancedListPath(), NSPropertyListXMLFormat_v1_0, true,
                                                           &error))
    return true;
  NSLog(QStringLiteral("EDMaterialDownloader: could not write %@: %@"), kEDPodcastDownloadsFromEnhancedFilename,
        error ? error->localizedDescription() : QStringLiteral("(no error)"));
  return false;
}

void EDMaterialDownloader::addPodcastDownloadFromEnhanced(const QString &legacyMaterialID) {
  if (legacyMaterialID.isEmpty()) return;
  {
    std::lock_guard hold(m_podcastLock);
    m_podcastDownloadsFromEnhanced.insert(legacyMaterialID, true);
  }
  (void)savePodcastDownloadsFromEnhancedFile(); // logged there
}

void EDMaterialDownloader::removePodcastDownloadFromEnhanced(const QString &legacyMaterialID) {
  {
    std::lock_guard hold(m_podcastLock);
    if (!m_podcastDownloadsFromEnhanced.remove(legacyMaterialID)) return;
  }
  (void)savePodcastDownloadsFromEnhancedFile(); // logged there
}

// Starting a download.

void EDMaterialDownloader::addDownloadWithMaterial(const std::shared_ptr<EDMaterial> &material, bool autodownload) {
  if (!material || material->downloadURL().isNull() || material->isDownloading()) return;
  if (!isNetworkReachable()) return;
  if (!NSThread::isMainThread()) {
    auto info = std::make_shared<EDMaterialDownloadRequestInfo>(material->objectID(), autodownload);
    std::weak_ptr<EDMaterialDownloader> weak = weak_from_this();
    dispatch_async(dispatch_get_main_queue(), [weak, info] {
      if (auto self = weak.lock()) self->addDownloadWithRequestInfo(info);
    });
    return;
  }
  if (!EDUtil::allowExplicitMaterial() && material->isExplicit()) return;
  const NSURL url = NSURL::URLWithString(material->downloadURL());
  if (url.isNil()) return;
  if (material->isInstructorUploadedItem()) {
    startRedirectProbe(material, url, autodownload);
    return;
  }
  addDownloadWithMaterial(material, url, autodownload);
}

void EDMaterialDownloader::addDownloadWithRequestInfo(const EDMaterialDownloadRequestInfoPtr &info) {
  auto context = mainContext();
  if (!info || !info->materialObjectID() || !context) return;
  NSErrorPtr error;
  auto material =
      std::dynamic_pointer_cast<EDMaterial>(context->existingObjectWithID(info->materialObjectID(), &error));
  if (material) addDownloadWithMaterial(material, info->autodownload());
}

KSDownloadPtr EDMaterialDownloader::newDownloadWithURL(const NSURL &url, quint64 fileSize) const {
  const QString scheme = url.scheme().toLower();
  if (url.isNil() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
    return nullptr;
  KSMutableURLRequestProperties properties{NSURLRequest(url)};
  properties.setCorvaneStoreRequest(true);
  auto asset = std::make_shared<KSDownloadAsset>(properties);
  if (fileSize != 0)
    asset->setValueForProperty(QVariant::fromValue<qulonglong>(fileSize), KSDownloadAssetPropertyBytesTotal);
  auto download = std::make_shared<KSDownload>();
  download->addAssetForType(asset, KSDownloadAssetTypeMedia);
  return download;
}

QString EDMaterialDownloader::uniqueDocumentPath(const QString &folder, const QString &filename) const {
  const QString first = EDUtil::pathForComponentInFolder(folder, filename);
  if (first.isNull()) return QString();
  // Names already promised to jobs that have not delivered yet count as taken too: this run's
  // (a job may still wait on its caching-server lookup) and those the manager keeps.
  QSet<QString> promised = m_promisedDestinations;
  if (m_downloadManager)
    for (const auto &download : m_downloadManager->downloads()) {
      const NSURL destination = NSURL::URLWithString(destinationOf(download));
      if (destination.isFileURL()) promised.insert(destination.path());
    }
  const auto taken = [&](const QString &path) {
    return promised.contains(path) || NSFileManager::defaultManager()->fileExistsAtPath(path);
  };
  if (!taken(first)) return first;
  const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
  const QString base = dot > 0 ? filename.left(dot) : filename;
  const QString extension = dot > 0 ? filename.mid(dot + 1) : QString();
  for (qulonglong counter = 1;; ++counter) {
    const QString candidate =
        folder + QLatin1Char('/') + QStringLiteral("%1-%2.%3").arg(base, QString::number(counter), extension);
    if (!taken(candidate)) return candidate;
  }
}

void EDMaterialDownloader::addDownloadWithMaterial(const std::shared_ptr<EDMaterial> &material,
                                                   const NSURL &downloadURL, bool autodownload) {
  if (!material) return;
  const NSInteger state = material->downloadStateValue();
  if (state != EDMaterialNotDownloaded && state != EDMaterialDownloadRequested) return;
  const quint64 fileSize = material->fileSize();
  auto download = newDownloadWithURL(downloadURL, fileSize);
  if (!download) return;

  const QString kind = downloadKindForMaterial(material);
  download->setValueForProperty(kind.isNull() ? QVariant() : QVariant(kind), KSDownloadPropertyKind);
  download->setValueForProperty(material->title().trimmed(), KSDownloadPropertyTitle);
  const auto course = material->course();

  bool queue = true;
  if (kind == KSDownloadKindDocument) {
    download->setValueForProperty(NSBundle::mainBundle()->bundleIdentifier(),
                                  KSDownloadPropertyDocumentTargetIdentifier);
    const QString target = material->targetFilename();
    if (course && !isBlank(target) && !isBlank(course->courseID())) {
      // Both names come from the server: each must name one entry of its folder.
      const QString folder = course->documentsFolder();
      const QString path = folder.isNull() ? QString() : uniqueDocumentPath(folder, target);
      const auto assets = download->assetsForType(KSDownloadAssetTypeMedia);
      if (!path.isNull() && !assets.empty()) {
        assets.front()->setValueForProperty(NSURL::fileURLWithPath(path, false).absoluteString(),
                                            KSDownloadAssetPropertyDestinationURL);
        m_promisedDestinations.insert(path);
      }
    }
  } else {
    QString feedURL, collectionName;
    bool listEpisode = false;
    if (auto legacy = std::dynamic_pointer_cast<EDLegacyCourse>(course)) {
      feedURL = legacy->feedURL();
      collectionName = legacy->longName();
    } else if (material->isPodcastEpisode()) {
      const auto subscribed = ED::fetchRows<EDLegacyCourse>(
          material->managedObjectContext(), EDLegacyCourse::entityName,
          NSPredicate::predicateWithFormat(QStringLiteral("feedURLID == %@"), material->podcastFeedURLID()), 1);
      if (!subscribed.empty()) {
        const auto &found = subscribed.front();
        collectionName = found->longName();
        feedURL = found->feedURL();
        addArtworkAsset(download, found->coverArtURL());
        listEpisode = found->hidden() == 2; // a placeholder, not the user's own subscription
      } else {
        collectionName = material->podcastName();
        feedURL = material->podcastFeedURL();
        listEpisode = true;
      }
    } else if (material->isUploadedItemDownloadableToMediaLibrary()) {
      feedURL = course->feedURL();
      collectionName = course->longName();
      addArtworkAsset(download, course->coverArtURL());
      listEpisode = true;
    }
    if (listEpisode) addPodcastDownloadFromEnhanced(material->getLegacyMaterialID());

    const auto put = [&](const QString &value, const QString &property) {
      if (!value.isNull()) download->setValueForProperty(value, property);
    };
    if (material->podcastIsLumora() || material->isInstructorUploadedItem())
      download->setValueForProperty(KSDownloadPodcastTypeLumora, KSDownloadPropertyPodcastType);
    put(feedURL, KSDownloadPropertyPodcastFeedURL);
    put(material->feedItemGUID().isNull() ? material->title() : material->feedItemGUID(),
        KSDownloadPropertyPodcastEpisodeGUID);
    put(collectionName, KSDownloadPropertyCollectionName);
    put(material->attribution(), KSDownloadPropertyArtistName);
    if (course) put(course->institutionName(), KSDownloadPropertyComposerName);
    put(material->materialDescription(), KSDownloadPropertyLongDescription);
    put(material->materialDescription(), KSDownloadPropertyShortDescription);
    if (const auto created = material->dateCreated())
      download->setValueForProperty(QVariant::fromValue(*created), KSDownloadPropertyReleaseDate);
    queue = !collectionName.isNull() && !feedURL.isNull() && !material->title().isNull();
  }
  // A dropped job leaves no material waiting for it: the probe's "requested" would show it as
  // downloading for good, and a later start would be refused.
  if (!queue && state == EDMaterialDownloadRequested) {
    material->setDownloadState(material->assetLocalURL().isEmpty() ? EDMaterialNotDownloaded : EDMaterialDownloaded);
    saveContextOf(material);
  }

  if (queue) {
    material->setDownloadID(download->persistentIdentifier());
    material->setDownloadState(EDMaterialDownloadQueued);
    saveContextOf(material);
    const auto reporter = EDMaterialReporter::sharedInstance();
    if (autodownload)
      reporter->sendAutoDownloadReportingForMaterial(material);
    else
      reporter->sendDownloadReportingForMaterial(material);
    if (isCacheableDownloadWithURL(downloadURL))
      EDContentCacheLocator::sharedInstance()->addDownloadThroughCachingServer(download, downloadURL, fileSize,
                                                                               m_downloadManager);
    else if (m_downloadManager)
      m_downloadManager->addDownloads({download});
  }
  postMaterialDisplayChanged(material->objectID());
}

// Purchases.

void EDMaterialDownloader::addPurchaseWithMaterial(const std::shared_ptr<EDMaterial> &material) {
  if (!material) return;
  if (!EDUtil::allowExplicitMaterial() && material->isExplicit()) return;
  const auto properties =
      EDMaterialManager::sharedInstance()->purchasePropertiesForMaterialObjectID(material->objectID());
  const auto offer = properties ? properties->directOfferToUse() : nullptr;
  if (!offer || offer->buyParameters().isEmpty()) return;
  auto purchase = KSPurchase::purchaseWithBuyParameters(offer->buyParameters());
  if (!purchase) return;
  auto request = std::make_shared<KSPurchaseRequest>(std::vector<KSPurchasePtr>{purchase});
  request->setDelegate(weak_from_this());
  // The state is set before a failure can come back: it is handled on this thread, later.
  properties->clearUpdateOffer();
  material->setDownloadID(purchase->placeholderDownloadIdentifier());
  material->setDownloadState(EDMaterialDownloadRequested);
  saveContextOf(material);
  request->start();
}

void EDMaterialDownloader::purchaseDidSucceed(const KSPurchaseRequestPtr &, const KSPurchasePtr &) {
  // The item arrives as a job of the manager.
}

void EDMaterialDownloader::purchaseDidFail(const KSPurchaseRequestPtr &, const KSPurchasePtr &purchase,
                                           const NSErrorPtr &error) {
  if (error) NSLog(QStringLiteral("EDMaterialDownloader: purchase failed: %@"), error->localizedDescription());
  std::weak_ptr<EDMaterialDownloader> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, purchase] {
    if (auto self = weak.lock()) self->processPurchaseFailed(purchase);
  });
}

void EDMaterialDownloader::processPurchaseFailed(const KSPurchasePtr &purchase) {
  if (!purchase) return;
  auto material = materialForDownloadID(purchase->placeholderDownloadIdentifier());
  if (!material) return;
  m_progressDownloadData.remove(material->materialID());
  resetDownloadStateOfMaterial(material);
}

// Cancelling.

KSDownloadPtr EDMaterialDownloader::downloadForMaterial(const std::shared_ptr<EDMaterial> &material) const {
  if (!material || !m_downloadManager || !material->valueForKey(QStringLiteral("downloadID")).isValid()) return nullptr;
  const qint64 id = material->downloadID();
  for (const auto &download : m_downloadManager->downloads())
    if (download->persistentIdentifier() == id) return download;
  return nullptr;
}

void EDMaterialDownloader::cancelDownloadForMaterial(const std::shared_ptr<EDMaterial> &material) {
  if (!material) return;
  if (auto download = downloadForMaterial(material)) {
    if (m_downloadManager->canCancelDownload(download)) {
      m_downloadManager->cancelDownloads({download}, [](const NSErrorPtr &error) {
        if (!error) return;
        dispatch_async(dispatch_get_main_queue(), [] {
          auto alert = std::make_shared<UIAlertView>(
              NSLocalizedStringWithDefaultValue(QStringLiteral("Cancel Failed"), QString(), *NSBundle::mainBundle(),
                                                QString(), QString()),
              QString(), std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString(QStringLiteral("OK")));
          alert->show();
        });
      });
      const QString type = material->materialType();
      if (type == QLatin1String("app") || (type == QLatin1String("book") && material->isFromStore()))
        EDMaterialManager::sharedInstance()->refreshMaterialUpdates();
      resetDownloadStateOfMaterial(material);
    }
    EDMaterialManager::sharedInstance()->refreshStoreMetadataForMaterial(material->objectID());
    return;
  }
  if (material->isDownloading()) resetDownloadStateOfMaterial(material);
}

void EDMaterialDownloader::resetDownloadStateOfMaterial(const std::shared_ptr<EDMaterial> &material) {
  if (!material || isMaterialDeleted(material)) return;
  material->setDownloadState(EDMaterialNotDownloaded);
  material->setAssetLocalURL(QString());
  material->setValue(QVariant(), QStringLiteral("downloadID"));
  saveContextOf(material);
}

// The redirect probe.

void EDMaterialDownloader::startRedirectProbe(const std::shared_ptr<EDMaterial> &material, const NSURL &url,
                                              bool autodownload) {
  const NSURLRequest request(url);
  m_downloadsPendingRedirect.insert(request.URL().absoluteString(),
                                    std::make_shared<EDPendingRedirectDownload>(material->objectID(), autodownload));
  material->setDownloadState(EDMaterialDownloadRequested);
  saveContextOf(material);
  NSURLConnection::connectionWithRequest(request, weak_from_this());
}

void EDMaterialDownloader::resolveRedirectProbe(const NSURLConnectionPtr &connection, const NSURL &downloadURL) {
  // The probe has its answer: its record goes, whether or not its material is still there.
  const auto pending = m_downloadsPendingRedirect.take(connection->originalRequest().URL().absoluteString());
  if (!pending || !pending->materialObjectID()) return;
  auto context = EDCourseLibrary::sharedInstance()->libraryDb()->newManagedObjectContext();
  if (!context) return;
  context->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
  const auto library = EDCourseLibrary::sharedInstance();
  const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      NSManagedObjectContextDidSaveNotification, NSNotificationObject(context), NSNotificationDelivery(),
      [library](const NSNotification &saved) { library->mergeChangesFromContextDidSaveNotification(saved); });
  NSErrorPtr error;
  auto material =
      std::dynamic_pointer_cast<EDMaterial>(context->existingObjectWithID(pending->materialObjectID(), &error));
  if (material) addDownloadWithMaterial(material, downloadURL, pending->isAutoDownload());
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

std::optional<NSURLRequest> EDMaterialDownloader::willSendRequest(const NSURLConnectionPtr &connection,
                                                                  const NSURLRequest &request,
                                                                  const NSURLResponsePtr &redirectResponse) {
  const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(redirectResponse);
  if (!http || http->statusCode() < 300 || http->statusCode() > 399) return request;
  // The probe only learns where the file is; the manager loads it.
  resolveRedirectProbe(connection, request.URL());
  connection->cancel();
  return std::nullopt;
}

void EDMaterialDownloader::didReceiveResponse(const NSURLConnectionPtr &connection, const NSURLResponsePtr &response) {
  // A 3xx the URL loading does not follow itself (300) is a redirect all the same.
  NSURL target = connection->originalRequest().URL();
  if (const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
      http && http->statusCode() >= 300 && http->statusCode() <= 399) {
    const NSURL location = NSURL::URLWithString(http->valueForHTTPHeaderField(QStringLiteral("Location")), target);
    const QString scheme = location.absoluteURL().scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) target = location.absoluteURL();
  }
  resolveRedirectProbe(connection, target);
  connection->cancel();
}

void EDMaterialDownloader::didFailWithError(const NSURLConnectionPtr &connection, const NSErrorPtr &error) {
  const auto pending = m_downloadsPendingRedirect.take(connection->originalRequest().URL().absoluteString());
  if (error) NSLog(QStringLiteral("EDMaterialDownloader: redirect probe failed: %@"), error->localizedDescription());
  if (!pending || !pending->materialObjectID()) return;
  // Nothing will queue the material any more: it goes back to not downloaded.
  auto context = mainContext();
  NSErrorPtr fetchError;
  auto material =
      std::dynamic_pointer_cast<EDMaterial>(context->existingObjectWithID(pending->materialObjectID(), &fetchError));
  if (material && material->downloadStateValue() == EDMaterialDownloadRequested) resetDownloadStateOfMaterial(material);
}

// Matching jobs to materials.

std::shared_ptr<EDMaterial> EDMaterialDownloader::materialForDownloadID(qint64 downloadID) {
  if (auto found = m_downloadMaterialMap.value(downloadID)) return found;
  if (auto info = m_downloadLookupTimes.value(downloadID); info && info->isWaiting()) return nullptr;
  const auto rows =
      ED::fetchRows<EDMaterial>(mainContext(), EDMaterial::entityName,
                                NSPredicate::predicateWithFormat(QStringLiteral("downloadID == %lld"), downloadID));
  if (rows.empty()) return nullptr;
  m_downloadMaterialMap.insert(downloadID, rows.back());
  return rows.back();
}

std::shared_ptr<EDMaterial> EDMaterialDownloader::materialForDownload(const KSDownloadPtr &download) {
  return materialForDownload(download, false);
}

std::shared_ptr<EDMaterial> EDMaterialDownloader::materialForDownload(const KSDownloadPtr &download, bool full) {
  if (!download) return nullptr;
  const qint64 id = download->persistentIdentifier();
  if (full) {
    // A job that ends is matched whatever its back-off says, so its material is not left behind.
    m_downloadLookupTimes.remove(id);
  }
  if (auto found = materialForDownloadID(id)) return found;
  if (!full) {
    auto info = m_downloadLookupTimes.value(id);
    if (info && info->isWaiting()) return nullptr;
    if (info) {
      info->setRetryCount(info->retryCount() + 1);
    } else {
      info = std::make_shared<EDTimeBackoffInfo>();
      info->setFirstTryTime(NSDate::date());
    }
    m_downloadLookupTimes.insert(id, info);
  }
  auto material = materialByOtherProperties(download);
  if (!material) return nullptr;
  material->setDownloadID(id);
  saveContextOf(material);
  return material;
}

std::shared_ptr<EDMaterial> EDMaterialDownloader::materialByOtherProperties(const KSDownloadPtr &download) {
  const auto context = mainContext();
  const QVariant storeItem = download->valueForProperty(KSDownloadPropertyStoreItemIdentifier);
  if (storeItem.isValid() && !storeItem.isNull()) {
    const auto rows =
        ED::fetchRows<EDMaterial>(context, EDMaterial::entityName,
                                  NSPredicate::predicateWithFormat(QStringLiteral("tarvidID == %@"),
                                                                   QVariant::fromValue(storeItem.toULongLong())),
                                  1);
    if (!rows.empty()) return rows.front();
  }
  const QString feedURL = download->valueForProperty(KSDownloadPropertyPodcastFeedURL).toString();
  const QString guid = download->valueForProperty(KSDownloadPropertyPodcastEpisodeGUID).toString();
  if (feedURL.isEmpty() || guid.isEmpty()) return nullptr;
  if (EDUtil::isCourseFeedURL(feedURL)) {
    const auto rows = ED::fetchRows<EDMaterial>(
        context, EDMaterial::entityName,
        NSPredicate::predicateWithFormat(QStringLiteral("course.feedURL == %@ AND feedItemGUID == %@"), feedURL, guid),
        1);
    return rows.empty() ? nullptr : rows.front();
  }
  const auto courses = ED::fetchRows<EDLegacyCourse>(
      context, EDLegacyCourse::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("feedURLID == %@"), EDUtil::feedURLIDFromFeedURLString(feedURL)),
      1);
  if (courses.empty()) return nullptr;
  const auto rows = ED::fetchRows<EDMaterial>(
      context, EDMaterial::entityName, NSPredicate::predicateWithFormat(QStringLiteral("feedItemGUID == %@"), guid), 1);
  return rows.empty() ? nullptr : rows.front();
}

void EDMaterialDownloader::forgetDownload(qint64 downloadID) {
  m_downloadMaterialMap.remove(downloadID);
  m_downloadLookupTimes.remove(downloadID);
}

// Walking the job list.

void EDMaterialDownloader::downloadManagerDownloadStatesDidChange(KSDownloadManager &,
                                                                  const std::vector<KSDownloadPtr> &) {
  processDownloadQueue();
}

void EDMaterialDownloader::downloadManagerDownloadsDidChange(KSDownloadManager &) { processDownloadQueue(); }

void EDMaterialDownloader::processDownloadQueue() {
  // A walk still waiting to start reads the job list afresh: it serves this request too.
  if (m_walkPending.exchange(true)) return;
  std::weak_ptr<EDMaterialDownloader> weak = weak_from_this();
  dispatch_async(m_walkQueue, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->m_walkPending = false;
    self->walkDownloadQueue();
    ++self->m_completedWalks;
  });
}

void EDMaterialDownloader::walkDownloadQueue() {
  if (!m_downloadManager) return;
  const auto self = shared_from_this();
  std::vector<KSDownloadPtr> finished;
  for (const auto &download : m_downloadManager->downloads()) {
    const QString phase = download->downloadPhaseIdentifier();
    if (phase == KSDownloadPhaseFailed) {
      const auto error = download->failureError();
      const QString message = error ? error->localizedDescription() : QString();
      postNotification(kEDDownloadManagerFailedNotification, NSNotificationObject(self),
                       message.isEmpty() ? QVariantMap() : QVariantMap{{QStringLiteral("message"), message}});
      if (m_downloadManager->canCancelDownload(download))
        m_downloadManager->cancelDownloads({download});
      else
        finished.push_back(download);
    } else if (phase == KSDownloadPhaseDownloading) {
      dispatch_async(dispatch_get_main_queue(), [self, download] { self->processDownloading(download); });
    } else if (phase == KSDownloadPhaseFinished) {
      dispatch_sync(dispatch_get_main_queue(), [&] { processDownloadComplete(download); });
      finished.push_back(download);
    } else if (phase == KSDownloadPhaseCanceled) {
      dispatch_sync(dispatch_get_main_queue(), [&] { processDownloadCanceled(download); });
      finished.push_back(download);
    }
  }
  if (!finished.empty()) m_downloadManager->finishDownloads(finished);
}

void EDMaterialDownloader::postNotification(const QString &name, const NSNotificationObject &object,
                                            const QVariantMap &userInfo) {
  dispatch_async(dispatch_get_main_queue(), [name, object, userInfo] {
    NSNotificationCenter::defaultCenter()->postNotificationName(name, object, userInfo);
  });
}

void EDMaterialDownloader::cancelDownloadOfDeletedMaterial(const KSDownloadPtr &download) {
  m_downloadManager->cancelDownloads({download}, [](const NSErrorPtr &error) {
    if (error) NSLogString(QStringLiteral("Error : Failed to cancel download for deleted material"));
  });
}

void EDMaterialDownloader::processDownloading(const KSDownloadPtr &download) {
  auto material = materialForDownload(download, false);
  if (isMaterialDeleted(material)) {
    cancelDownloadOfDeletedMaterial(download);
    return;
  }
  if (!material) return;

  const KSDownload::State state = download->state();
  qint64 total = state.bytesTotal > 0 ? state.bytesTotal : qint64(material->fileSize());
  const qint64 downloaded = state.bytesDownloaded;
  float share;
  if (total > 0) {
    share = float(downloaded) / float(total);
    if (share < 0.0f || share <= FLT_EPSILON) share = float(state.percentComplete);
    if (share > 1.0f) share = 1.0f;
  } else {
    share = float(state.percentComplete);
  }

  const QString materialID = material->materialID();
  const auto existing = m_progressDownloadData.constFind(materialID);
  const bool hasRecord = existing != m_progressDownloadData.constEnd();
  if (total <= 0 && share > FLT_EPSILON && downloaded > 0) {
    const qint64 estimate = qint64(std::lroundf(float(downloaded) / share));
    const qint64 recorded = hasRecord ? existing->value(kEDDownloadSizeKey).toLongLong() : 0;
    if (recorded <= 0)
      total = estimate;
    else if (std::fabs(float(recorded - estimate)) / float(recorded) < 0.1f || estimate < downloaded)
      total = recorded;
    else
      total = estimate;
  }
  if (share < 0.0f) share = 0.0f;

  if (share < 1.0f && hasRecord) {
    const double recordedShare = existing->value(kEDDownloadPercentKey).toFloat();
    const qint64 recordedBytes = existing->value(kEDDownloadedBytesKey).toLongLong();
    if (!(share > recordedShare + 0.01) && !(downloaded > recordedBytes + 1048576)) return;
  }

  QVariantMap record = hasRecord ? *existing : QVariantMap();
  const KSDownload::State now = download->state();
  record.insert(kEDDownloadPercentKey, share);
  record.insert(kEDDownloadTimeRemainingKey, now.estimatedSecondsRemaining > 0 ? now.estimatedSecondsRemaining : 0.0);
  record.insert(kEDDownloadedBytesKey, qint64(now.bytesDownloaded));
  record.insert(kEDDownloadSizeKey, qint64(total));
  record.insert(kEDCanCancelDownloadKey, m_downloadManager->canCancelDownload(download));

  if (now.bytesDownloaded > 0 && material->downloadStateValue() != EDMaterialDownloading) {
    material->setDownloadState(EDMaterialDownloading);
    saveContextOf(material);
  }
  m_progressDownloadData.insert(materialID, record);
  NSNotificationCenter::defaultCenter()->postNotificationName(kEDMaterialDownloadDidUpdateNotification, {},
                                                              {{QStringLiteral("materialID"), materialID}});
}

void EDMaterialDownloader::processDownloadComplete(const KSDownloadPtr &download) {
  const QString destination = destinationOf(download);
  const QString kind = download->valueForProperty(KSDownloadPropertyKind).toString();
  auto material = materialForDownload(download, true);
  forgetDownload(download->persistentIdentifier());
  if (isMaterialDeleted(material)) {
    cancelDownloadOfDeletedMaterial(download);
    return;
  }
  if (!material) return;

  bool refreshImage = false, computeAssetID = false;
  const bool blankDestination = isBlank(destination);
  if (kind == KSDownloadKindDocument) {
    if (!blankDestination) {
      material->setAssetLocalURL(
          EDUtil::appDocumentsRelativePathFromAbsolutePath(NSURL::URLWithString(destination).path()));
      material->setIsDownloaded(true);
      refreshImage = true;
    }
  } else if (kind == KSDownloadKindEBook) {
    if (!blankDestination) {
      material->setAssetLocalURL(destination);
      material->setIsDownloaded(true);
      const quint64 storeItem = download->valueForProperty(KSDownloadPropertyStoreItemIdentifier).toULongLong();
      if (material->tarvidID() == 0 && storeItem != 0) material->setTarvidID(storeItem);
      refreshImage = material->thumbnailURL().isEmpty();
      computeAssetID = material->assetID().isEmpty();
    }
  } else if (kind == KSDownloadKindSoftwareApplication) {
    material->setIsDownloaded(true);
    if (auto properties =
            EDMaterialManager::sharedInstance()->purchasePropertiesForMaterialObjectID(material->objectID()))
      properties->clearUpdateOffer();
  } else if (kind == KSDownloadKindPodcast) {
    material->setDownloadState(EDMaterialDownloaded);
  } else if (kind == KSDownloadKindAudiobook || kind == KSDownloadKindMovie || kind == KSDownloadKindMusic ||
             kind == KSDownloadKindMusicVideo || kind == KSDownloadKindTelevisionEpisode ||
             kind == KSDownloadKindVideoPodcast) {
    if (download->valueForProperty(KSDownloadPropertyIsRental).toBool()) {
      material->setDownloadState(EDMaterialDownloaded);
    } else if (material->downloadStateValue() != EDMaterialDownloaded) {
      material->setDownloadState(EDMaterialDownloadedToMediaLibrary);
      if (QVSystemVersionAtLeast8_0()) {
        MediaLibrarySyncScheduler scheduler;
        {
          std::lock_guard hold(gSharedMutex);
          scheduler = gMediaLibrarySyncScheduler;
        }
        if (scheduler)
          scheduler(8.0);
        else
          EDCourseLibrary::sharedInstance()->scheduleMediaLibrarySyncAfterTime(8.0);
      }
    }
  }

  if (material->isDownloaded() && material->valueForKey(QStringLiteral("downloadID")).isValid())
    material->setValue(QVariant(), QStringLiteral("downloadID"));
  const qint64 bytes = download->bytesDownloaded();
  if (!QVSystemVersionAtLeast8_0())
    material->setFileSize(quint64(std::max<qint64>(bytes, 0)));
  else if (material->isDownloaded() && bytes > 0)
    material->setFileSize(quint64(bytes));
  // Read before the save: a kind may store its asset ID on first read.
  const QString assetID = material->assetID();
  if (auto context = material->managedObjectContext(); context && context->hasChanges()) saveContextOf(material);

  const QString materialID = material->materialID();
  if (!materialID.isEmpty()) {
    QVariantMap record = m_progressDownloadData.value(materialID);
    record.insert(kEDDownloadPercentKey, 1.0f);
    record.insert(kEDDownloadTimeRemainingKey, 0.0);
    record.insert(kEDDownloadedBytesKey, bytes);
    m_progressDownloadData.insert(materialID, record);
    NSNotificationCenter::defaultCenter()->postNotificationName(kEDMaterialDownloadDidUpdateNotification, {},
                                                                {{QStringLiteral("materialID"), materialID}});
    m_progressDownloadData.remove(materialID);
  }

  const auto manager = EDMaterialManager::sharedInstance();
  const auto objectID = material->objectID();
  const QString uti = material->uti();
  if (refreshImage && (uti == QLatin1String("com.adobe.pdf") || uti == QLatin1String("public.epub")))
    manager->fetchAndNotifyImageForMaterialObjectID(objectID, manager->imageCache());
  if (computeAssetID) manager->computeAssetIDForMaterialObjectID(objectID);
  manager->updateMaterialLocalURL(material->assetLocalURL(), material->corvanePersistentID(), assetID);
  dispatch_async(dispatch_get_main_queue(), [objectID] { postMaterialDisplayChanged(objectID); });
}

void EDMaterialDownloader::processDownloadCanceled(const KSDownloadPtr &download) {
  auto material = materialForDownload(download, true);
  forgetDownload(download->persistentIdentifier());
  if (isMaterialDeleted(material) || !material) return;
  resetDownloadStateOfMaterial(material);
  m_progressDownloadData.remove(material->materialID());
}

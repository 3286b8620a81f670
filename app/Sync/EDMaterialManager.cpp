#include "Sync/EDMaterialManager.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Database/QVLibraryPlist.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSThread.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDSharedService.h"
#include "Library/EDUtil.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterial.h"
#include "Services/Books/BooksLibrary.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"
#include "Services/ServicePaths.h"
#include "Sync/EDDownloadedAppsSync.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialUpdateCheckOperation.h"
#include "Sync/EDStoreMaterialMetadataRefreshOperation.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

std::shared_ptr<EDMaterialManager> EDMaterialManager::sharedInstance() {
  return EDSharedService<EDMaterialManager>::get();
}

void EDMaterialManager::setSharedInstance(std::shared_ptr<EDMaterialManager> manager) {
  EDSharedService<EDMaterialManager>::set(std::move(manager));
}

namespace {

std::mutex gPlayerLock;
EDMaterialManager::PlayerControl gPlayer;

NSManagedObjectContextPtr libraryContext() { return EDCourseLibrary::sharedInstance()->libraryMoc(); }

void saveContext(const NSManagedObjectContextPtr &context) {
  if (!context || !context->hasChanges()) return;
  NSErrorPtr error;
  if (!context->save(&error)) QV::logRecursively(error);
}

// A null URL is stored as none, not as an empty text.
void setLocalURLOrNone(EDMaterial &material, const QString &localURL) {
  if (localURL.isNull())
    material.setValue(QVariant(), QStringLiteral("assetLocalURL"));
  else
    material.setAssetLocalURL(localURL);
}

// The device media folder; every path of the deletes list is relative to it.
QString mediaDirectory() { return QDir(platform::dataDirectory()).filePath(QStringLiteral("Media")); }

// Course and podcast items, audio or video.
constexpr MPMediaType kCourseOrPodcastTypes =
    MPMediaTypePodcast | MPMediaTypeAudioITunesU | MPMediaTypeVideoPodcast | MPMediaTypeVideoITunesU;

// The one course or podcast item with the material's title in the material's own album or feed.
// A title alone says nothing of whose item it is: another course's or the user's own item of the
// same name is never taken.
MPMediaItemPtr itemOfOwnAlbumOrFeed(const MPMediaLibraryPtr &library, const EDMaterial &material) {
  if (material.title().isEmpty()) return nullptr;
  const auto course = material.course();
  QStringList feeds{material.podcastFeedURL()}, albums{material.podcastName()};
  quint64 albumID = 0;
  if (course) {
    feeds << course->feedURL();
    albums << course->longName();
    if (auto legacy = std::dynamic_pointer_cast<EDLegacyCourse>(course)) albumID = legacy->albumID();
  }
  feeds.removeAll(QString());
  albums.removeAll(QString());
  MPMediaQuery query(library);
  query.addFilterPredicate(MPMediaPropertyPredicate::predicateWithValue(material.title(), MPMediaItemPropertyTitle));
  query.addFilterPredicate(MPMediaPropertyPredicate::predicateWithValue(QVariant::fromValue(kCourseOrPodcastTypes),
                                                                        MPMediaItemPropertyMediaType));
  std::vector<MPMediaItemPtr> own;
  for (const auto &item : query.items()) {
    const QString feed = item->valueForProperty(MPMediaItemPropertyPodcastURL).toString();
    const QString album = item->valueForProperty(MPMediaItemPropertyAlbumTitle).toString();
    const quint64 itemAlbumID = item->valueForProperty(MPMediaItemPropertyAlbumPersistentID).toULongLong();
    if ((!feed.isEmpty() && feeds.contains(feed)) || (!album.isEmpty() && albums.contains(album)) ||
        (albumID != 0 && itemAlbumID == albumID))
      own.push_back(item);
  }
  return own.size() == 1 ? own.front() : nullptr;
}


// The background operations, each made here alone.
NSOperationPtr newStoreMetadataRefreshOperation(const std::vector<NSManagedObjectIDPtr> &ids) {
  return std::make_shared<EDStoreMaterialMetadataRefreshOperation>(ids);
}

NSOperationPtr newDownloadedAppsSync() { return std::make_shared<EDDownloadedAppsSync>(); }

NSOperationPtr newMaterialUpdateCheckOperation() { return std::make_shared<EDMaterialUpdateCheckOperation>(); }

} // namespace

EDMaterialManager::EDMaterialManager()
    : m_storeMaterialRefreshQueue(std::make_shared<NSOperationQueue>()),
      m_checkDownloadedMaterialsQueue(std::make_shared<NSOperationQueue>()) {
  m_storeMaterialRefreshQueue->setMaxConcurrentOperationCount(1);
  m_checkDownloadedMaterialsQueue->setMaxConcurrentOperationCount(1);
  m_materialPurchaseProperties.reserve(64);
}

EDMaterialManager::~EDMaterialManager() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  m_storeMaterialRefreshQueue->cancelAllOperations();
}

void EDMaterialManager::setPlayerControl(PlayerControl control) {
  std::lock_guard hold(gPlayerLock);
  gPlayer = std::move(control);
}

EDMaterialManager::PlayerControl EDMaterialManager::playerControl() {
  std::lock_guard hold(gPlayerLock);
  return gPlayer;
}

// Device content.

void EDMaterialManager::deleteMaterialFromDevice(const std::shared_ptr<EDMaterial> &material) {
  if (!material) return;
  const NSManagedObjectIDPtr objectID = material->objectID();
  const PlayerControl player = playerControl();
  if (player.currentlyPlayingMaterialObjectID && player.stopPlayer) {
    dispatch_sync(dispatch_get_main_queue(), [&] {
      if (NSManagedObjectIDEqual(player.currentlyPlayingMaterialObjectID(), objectID)) player.stopPlayer();
    });
  } else {
    static std::once_flag told;
    std::call_once(told, [] {
      NSLogString(QStringLiteral("EDMaterialManager: no player is installed; deleting does not stop playback"));
    });
  }

  const QString type = material->materialType();
  const bool media = type == QLatin1String("audio") || type == QLatin1String("video");
  if (material->corvanePersistentID() != 0 && media) {
    if (!removeFromMediaLibrary(material)) return;
  } else if (!material->assetLocalURL().isNull()) {
    const NSURL url = localURLForMaterial(*material);
    if (EDUtil::isURLInSandbox(url)) {
      if (!removeFromFileSystem(material)) return;
    } else if (type == QLatin1String("book") || material->uti() == QLatin1String("com.adobe.pdf")) {
      const bool removed = removeFromFileSystem(material);
      if (url.isFileURL()) removeFromBooksLibrary(url.path());
      if (!removed) return;
    }
    // Anything else outside Documents is not ours to remove; its references go all the same.
  }

  if (!material->assetLocalURL().isNull()) setLocalURLOrNone(*material, QString());
  if (material->valueForKey(QStringLiteral("corvanePersistentID")).isValid())
    material->setValue(QVariant(), QStringLiteral("corvanePersistentID"));
  if (material->downloadState() != EDMaterialNotDownloaded) material->setDownloadState(EDMaterialNotDownloaded);

  updateMaterialLocalURL(QString(), 0, material->assetID());

  const QString legacyID = material->getLegacyMaterialID();
  if (!legacyID.isNull()) EDMaterialDownloader::sharedInstance()->removePodcastDownloadFromEnhanced(legacyID);

  saveContext(material->managedObjectContext());
}

bool EDMaterialManager::removeFromMediaLibrary(const std::shared_ptr<EDMaterial> &material) {
  if (!material) return false;
  const auto library = MPMediaLibrary::defaultMediaLibrary();
  if (!library) return false;
  MPMediaItemPtr item;
  if (const quint64 pid = material->corvanePersistentID()) item = library->itemWithPersistentID(pid);
  if (!item) item = itemOfOwnAlbumOrFeed(library, *material);
  if (!item) return false;
  const QString filePath = item->valueForProperty(MPMediaItemPropertyFilePath).toString();
  library->endGeneratingLibraryChangeNotifications();
  const bool removed = library->removeItems({item});
  addMediaFileToMediaLibraryDeletesList(filePath);
  library->beginGeneratingLibraryChangeNotifications();
  if (!removed) NSLog(QStringLiteral("EDMaterialManager: the media library did not remove %@"), material->title());
  return removed;
}

bool EDMaterialManager::removeFromFileSystem(const std::shared_ptr<EDMaterial> &material) {
  if (!material) return true;
  const NSURL url = localURLForMaterial(*material);
  if (!url.isFileURL()) return true;
  const QString path = url.path();
  if (!EDUtil::isURLInSandbox(url) && !QVLibraryPlist::isValidBookPath(path)) return true;
  // Already gone is what the caller wants; the material must not stay downloaded for good.
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return true;
  NSErrorPtr error;
  if (NSFileManager::defaultManager()->removeItemAtPath(path, &error)) return true;
  QV::logRecursively(error);
  return false;
}

void EDMaterialManager::removeFromBooksLibrary(const QString &path) {
  const auto list = QVLibraryPlist::libraryPlistForFilePath(path);
  if (!list) return;
  if (!list->addDeletedPaths({path}))
    NSLog(QStringLiteral("EDMaterialManager: could not record %@ as deleted from the books library"), path);
}

void EDMaterialManager::addMediaFileToMediaLibraryDeletesList(const QString &) {
  // From OS 5.1 the media library removes an item's file itself; the list stays unwritten.
}

QString EDMaterialManager::mediaLibraryDeletesListPath() {
  return QDir(mediaDirectory()).filePath(QStringLiteral("Corvane_Control/Corvane/LumoraMediaLibraryDeletes.plist"));
}

void EDMaterialManager::deleteOrphanedMediaLibraryFiles() {
  const QString listPath = mediaLibraryDeletesListPath();
  if (!QFileInfo(listPath).isFile()) return;
  const auto list = platform::readForeignPropertyList(listPath);
  if (!list) return; // left in place; logged by the reader
  const QString root = QDir::cleanPath(mediaDirectory());
  const auto files = NSFileManager::defaultManager();
  for (const auto &entry : list->value(QStringLiteral("mediaFilePaths")).toList()) {
    if (entry.metaType().id() != QMetaType::QString) continue;
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + entry.toString());
    // The list is another party's file: nothing outside the media folder, and no folders.
    if (path == root || !path.startsWith(root + QLatin1Char('/')) || !platform::pathResolvesUnder(path, root)) {
      NSLog(QStringLiteral("EDMaterialManager: refused a deletes-list path outside the media folder: %@"),
            entry.toString());
      continue;
    }
    bool isDirectory = false;
    if (!files->fileExistsAtPath(path, &isDirectory)) continue;
    if (isDirectory) {
      NSLog(QStringLiteral("EDMaterialManager: refused a folder of the deletes list: %@"), entry.toString());
      continue;
    }
    NSErrorPtr error;
    if (!files->removeItemAtPath(path, &error)) QV::logRecursively(error);
  }
  NSErrorPtr error;
  if (!files->removeItemAtPath(listPath, &error)) QV::logRecursively(error);
}

NSURL EDMaterialManager::localURLForMaterial(const EDMaterial &material) {
  if (NSURL url = material.URLForLocalAsset()) return url;
  const QString local = material.assetLocalURL();
  if (local.isEmpty()) return NSURL();
  // Books the store delivers lie in the books library's folders, outside Documents.
  NSURL url = NSURL::URLWithString(local);
  QString path;
  if (url && url.isFileURL())
    path = url.path();
  else if ((!url || url.scheme().isEmpty()) && local.startsWith(QLatin1Char('/')))
    path = local;
  if (path.isEmpty()) return NSURL();
  path = QDir::cleanPath(path);
  return QVLibraryPlist::isValidBookPath(path) ? NSURL::fileURLWithPath(path) : NSURL();
}

void EDMaterialManager::updateMaterialLocalURL(const QString &localURL, quint64 corvanePID, const QString &assetID) {
  if (assetID.isNull()) return;
  if (!NSThread::isMainThread()) {
    std::weak_ptr<EDMaterialManager> weak = weak_from_this();
    dispatch_async(dispatch_get_main_queue(), [weak, localURL, corvanePID, assetID] {
      if (auto self = weak.lock()) self->updateMaterialLocalURL(localURL, corvanePID, assetID);
    });
    return;
  }
  const auto moc = libraryContext();
  const auto sharing = ED::fetchRows<EDMaterial>(
      moc, EDMaterial::entityName, NSPredicate::predicateWithFormat(QStringLiteral("assetID == %@"), assetID));
  for (const auto &material : sharing) {
    const QString current = material->assetLocalURL();
    if (current.isNull() != localURL.isNull() || current != localURL) setLocalURLOrNone(*material, localURL);
    if (material->corvanePersistentID() != corvanePID) {
      if (corvanePID == 0)
        material->setValue(QVariant(), QStringLiteral("corvanePersistentID"));
      else
        material->setCorvanePersistentID(corvanePID);
    }
  }
  saveContext(moc);
}

void EDMaterialManager::computeAssetIDForMaterialObjectID(const NSManagedObjectIDPtr &id) {
  if (!id) return;
  const QString uri = id->URIRepresentation().absoluteString();
  {
    std::lock_guard hold(m_assetIDLock);
    if (std::find(m_outstandingAssetIDComputations.begin(), m_outstandingAssetIDComputations.end(), uri) !=
        m_outstandingAssetIDComputations.end())
      return;
    m_outstandingAssetIDComputations.push_back(uri);
  }
  std::weak_ptr<EDMaterialManager> weak = weak_from_this();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [weak, id, uri] {
    auto self = weak.lock();
    if (!self) return;
    self->computeAssetID(id);
    std::lock_guard hold(self->m_assetIDLock);
    std::erase(self->m_outstandingAssetIDComputations, uri);
  });
}

std::vector<QString> EDMaterialManager::outstandingAssetIDComputations() const {
  std::lock_guard hold(m_assetIDLock);
  return m_outstandingAssetIDComputations;
}

void EDMaterialManager::computeAssetID(const NSManagedObjectIDPtr &id) {
  const auto moc = EDCourseLibrary::sharedInstance()->libraryDb()->newManagedObjectContext();
  if (!moc) return;
  moc->setMergePolicy(NSMergeByPropertyStoreTrumpMergePolicy);
  NSErrorPtr error;
  const auto material = std::dynamic_pointer_cast<EDMaterial>(moc->existingObjectWithID(id, &error));
  QV::logRecursively(error);
  if (!material) return;
  const QString uti = material->uti();
  if (uti == QLatin1String("public.epub") || uti == QLatin1String("com.adobe.pdf")) {
    const NSURL url = localURLForMaterial(*material);
    if (url.isFileURL() && !url.path().isEmpty()) {
      const QString fileAssetID = EDUtil::assetIdentifierForFileWithFilepath(url.path());
      if (!fileAssetID.isEmpty() && material->tarvidID() == 0 && fileAssetID != material->assetID())
        material->setAssetID(fileAssetID);
      material->matchAssetIDToTarvidIDAsNeeded();
    }
  }
  if (!moc->hasChanges()) return;
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [this](const NSNotification &n) { managedObjectContextDidSave(n); },
      NSManagedObjectContextDidSaveNotification, NSNotificationObject(moc).unowned());
  saveContext(moc);
  NSNotificationCenter::defaultCenter()->removeObserver(this, NSManagedObjectContextDidSaveNotification,
                                                        NSNotificationObject(moc).unowned());
}

void EDMaterialManager::managedObjectContextDidSave(const NSNotification &notification) {
  EDCourseLibrary::sharedInstance()->mergeChangesFromContextDidSaveNotification(notification);
}

void EDMaterialManager::markAsWatched(const std::shared_ptr<EDMaterial> &material) { setWatched(material, 2); }

void EDMaterialManager::markAsUnwatched(const std::shared_ptr<EDMaterial> &material) { setWatched(material, 0); }

void EDMaterialManager::setWatched(const std::shared_ptr<EDMaterial> &material, NSInteger viewed) {
  if (!material) return;
  material->setViewed(viewed);
  if (const auto course = material->course()) saveContext(course->managedObjectContext());
}

// Store metadata, offers and installed state.

void EDMaterialManager::addOperation(const NSOperationQueuePtr &queue, const NSOperationPtr &operation) {
  if (operation) queue->addOperation(operation);
}

void EDMaterialManager::refreshStoreMetadataForAllMaterials() {
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDMaterial::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("tarvidID != nil")));
  NSErrorPtr error;
  const auto ids = libraryContext()->executeFetchRequestForIDs(request, &error);
  QV::logRecursively(error);
  for (const auto &id : ids)
    refreshStoreMetadataForMaterial(id);
}

void EDMaterialManager::refreshStoreMetadataForMaterialsOfCourseObjectID(const NSManagedObjectIDPtr &courseID) {
  if (!courseID) return;
  const auto moc = libraryContext();
  NSErrorPtr error;
  const auto course = std::dynamic_pointer_cast<EDEnhancedCourse>(moc->existingObjectWithID(courseID, &error));
  QV::logRecursively(error);
  if (!course) return;
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDMaterial::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("course == %@ AND tarvidID != nil"), course));
  error.reset();
  const auto ids = moc->executeFetchRequestForIDs(request, &error);
  QV::logRecursively(error);
  refreshStoreMetadataForMaterialBatch(ids);
}

void EDMaterialManager::refreshStoreMetadataForMaterial(const NSManagedObjectIDPtr &id) {
  if (id) refreshStoreMetadataForMaterialBatch({id});
}

void EDMaterialManager::refreshStoreMetadataForMaterialBatch(const std::vector<NSManagedObjectIDPtr> &ids) {
  addOperation(m_storeMaterialRefreshQueue, newStoreMetadataRefreshOperation(ids));
}

void EDMaterialManager::refreshDownloadStatesForApps() {
  addOperation(m_checkDownloadedMaterialsQueue, newDownloadedAppsSync());
}

void EDMaterialManager::refreshMaterialUpdates() {
  addOperation(m_checkDownloadedMaterialsQueue, newMaterialUpdateCheckOperation());
}

EDMaterialManager::PurchasePropertiesRegistry EDMaterialManager::materialPurchaseProperties() const {
  std::lock_guard hold(m_registryLock);
  return m_materialPurchaseProperties;
}

EDMaterialPurchasePropertiesPtr
EDMaterialManager::purchasePropertiesForMaterialObjectID(const NSManagedObjectIDPtr &id) const {
  if (!id) return nullptr;
  std::lock_guard hold(m_registryLock);
  const auto found = m_materialPurchaseProperties.find(id);
  return found == m_materialPurchaseProperties.end() ? nullptr : found->second;
}

void EDMaterialManager::setPurchaseProperties(const EDMaterialPurchasePropertiesPtr &properties,
                                              const NSManagedObjectIDPtr &id) {
  if (!id) return;
  if (NSThread::isMainThread()) {
    _sendKVOForPurchaseProperties(properties, id);
    return;
  }
  std::weak_ptr<EDMaterialManager> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, properties, id] {
    if (auto self = weak.lock()) self->_sendKVOForPurchaseProperties(properties, id);
  });
}

void EDMaterialManager::_sendKVOForPurchaseProperties(const EDMaterialPurchasePropertiesPtr &properties,
                                                      const NSManagedObjectIDPtr &id) {
  std::vector<std::shared_ptr<PurchasePropertiesObserver>> observers;
  {
    std::lock_guard hold(m_registryLock);
    m_materialPurchaseProperties[id] = properties;
    for (const auto &[token, observer] : m_registryObservers)
      observers.push_back(observer);
  }
  for (const auto &observer : observers)
    (*observer)();
}

void EDMaterialManager::clearAllUpdateOffers() {
  std::vector<EDMaterialPurchasePropertiesPtr> entries;
  {
    std::lock_guard hold(m_registryLock);
    for (const auto &[id, properties] : m_materialPurchaseProperties)
      if (properties) entries.push_back(properties);
  }
  for (const auto &properties : entries)
    properties->clearUpdateOffer();
}

NSUInteger EDMaterialManager::addPurchasePropertiesObserver(PurchasePropertiesObserver observer) {
  std::lock_guard hold(m_registryLock);
  const NSUInteger token = m_nextObserverToken++;
  m_registryObservers.emplace(token, std::make_shared<PurchasePropertiesObserver>(std::move(observer)));
  return token;
}

void EDMaterialManager::removePurchasePropertiesObserver(NSUInteger token) {
  std::lock_guard hold(m_registryLock);
  m_registryObservers.erase(token);
}

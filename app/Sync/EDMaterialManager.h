#pragma once
// The one object through which the client acts on the content of materials that lies on the
// device: removal of local copies (Documents, media library, books library), local references of
// materials sharing one asset kept in step, asset identifiers, watched marks, the registry of store
// offers per material, and the background refreshes of store metadata, installed applications and
// update offers; and the materials' display images (EDMaterialManager+Images.cpp).

#include "Cache/QVImageCache.h"
#include "CoreData/NSManagedObjectID.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSOperation.h"
#include "Foundation/NSURL.h"
#include "Foundation/dispatch.h"
#include "Sync/EDMaterialPurchaseProperties.h"
#include "Sync/EDStoreItemMetadata.h"
#include "UIKit/UIImage.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class EDMaterial;

// Object: the text of the URI representation of the material's object ID; user info {"image": the
// new display image}, or none when only the material's download changed.
inline const QString kEDMaterialManagerMaterialDisplayChangedNotification =
    QStringLiteral("EDMaterialManagerMaterialDisplayChangedNotification");

class EDMaterialManager : public std::enable_shared_from_this<EDMaterialManager> {
public:
  // Key: a material's object ID (valid across contexts).
  using PurchasePropertiesRegistry = std::unordered_map<NSManagedObjectIDPtr, EDMaterialPurchasePropertiesPtr,
                                                        NSManagedObjectIDHash, NSManagedObjectIDEqualTo>;
  using PurchasePropertiesObserver = std::function<void()>;
  // The player as the manager needs it; the shell installs it. Both are called on the main thread.
  struct PlayerControl {
    std::function<NSManagedObjectIDPtr()> currentlyPlayingMaterialObjectID;
    std::function<void()> stopPlayer;
  };

  EDMaterialManager();
  virtual ~EDMaterialManager();
  EDMaterialManager(const EDMaterialManager &) = delete;
  EDMaterialManager &operator=(const EDMaterialManager &) = delete;

  // The one manager, never nil; tests put a double in its place.
  static std::shared_ptr<EDMaterialManager> sharedInstance();
  static void setSharedInstance(std::shared_ptr<EDMaterialManager> manager);
  static void setPlayerControl(PlayerControl control);
  static PlayerControl playerControl();

  // Device content.
  // Removes the local copy and clears the material's local state, also in every material sharing
  // its asset; a removal that fails leaves the material as it was. Any thread, on the material's
  // own context.
  virtual void deleteMaterialFromDevice(const std::shared_ptr<EDMaterial> &material);
  // The item by persistent ID, else the one course or podcast item of the material's title in
  // its own album or feed; true when the library removed it.
  [[nodiscard]] bool removeFromMediaLibrary(const std::shared_ptr<EDMaterial> &material);
  // Removes the local file when it lies in Documents or in the books library's folders; true also
  // when there was nothing it may remove, or the file was already gone.
  [[nodiscard]] bool removeFromFileSystem(const std::shared_ptr<EDMaterial> &material);
  // Records the path as deleted in the books list governing its folder; nothing for other folders.
  void removeFromBooksLibrary(const QString &path);
  // The deletes list is not written on the OS versions the application runs on: records nothing.
  void addMediaFileToMediaLibraryDeletesList(const QString &path);
  // Removes the files the media-library deletes list names (only inside the media folder), then
  // the list. A list that cannot be read is left in place.
  void deleteOrphanedMediaLibraryFiles();
  static QString mediaLibraryDeletesListPath();
  // Where the material's local copy lies: URLForLocalAsset, or a stored absolute path or file URL
  // of a book in the books library's folders; nil otherwise.
  static NSURL localURLForMaterial(const EDMaterial &material);
  // Gives every material with the asset ID this local URL and media-library identifier (null and 0
  // for none); nothing for a null asset ID. Off the main thread it takes effect later on the main
  // thread.
  virtual void updateMaterialLocalURL(const QString &localURL, quint64 corvanePID, const QString &assetID);
  // Computes the asset identifier of a downloaded book or document on a background queue; a
  // computation still running for the ID is not started again.
  virtual void computeAssetIDForMaterialObjectID(const NSManagedObjectIDPtr &id);
  std::vector<QString> outstandingAssetIDComputations() const;
  // Nothing for nil; saves the material's course's context.
  void markAsWatched(const std::shared_ptr<EDMaterial> &material);
  void markAsUnwatched(const std::shared_ptr<EDMaterial> &material);

  // Store metadata, offers and installed state. The refreshes fetch in the main context and are
  // called on the main thread.
  void refreshStoreMetadataForAllMaterials();
  // Nothing for an ID that names no enhanced course.
  void refreshStoreMetadataForMaterialsOfCourseObjectID(const NSManagedObjectIDPtr &courseID);
  virtual void refreshStoreMetadataForMaterial(const NSManagedObjectIDPtr &id);
  // One refresh operation for the batch (an empty batch too).
  void refreshStoreMetadataForMaterialBatch(const std::vector<NSManagedObjectIDPtr> &ids);
  // Queues a check of the installed state of application materials.
  virtual void refreshDownloadStatesForApps();
  // Queues a check of update offers for installed applications and downloaded books.
  virtual void refreshMaterialUpdates();
  // Serial queues: metadata refreshes; installed-state and update checks.
  const NSOperationQueuePtr &storeMaterialRefreshQueue() const { return m_storeMaterialRefreshQueue; }
  const NSOperationQueuePtr &checkDownloadedMaterialsQueue() const { return m_checkDownloadedMaterialsQueue; }

  // The registry of store offers: entries are added or replaced, never removed, and live in memory
  // only. Readable from any thread; changed on the main thread.
  PurchasePropertiesRegistry materialPurchaseProperties() const;
  // The material's entry; nil when there is none.
  virtual EDMaterialPurchasePropertiesPtr purchasePropertiesForMaterialObjectID(const NSManagedObjectIDPtr &id) const;
  // Stores the entry and tells the observers once, on the main thread (from any thread: later,
  // without waiting).
  void setPurchaseProperties(const EDMaterialPurchasePropertiesPtr &properties, const NSManagedObjectIDPtr &id);
  // Clears the update offer of every entry, telling no one (the update check's start).
  void clearAllUpdateOffers();
  // Told on the main thread after each change of the registry, with no detail of which entry
  // changed.
  NSUInteger addPurchasePropertiesObserver(PurchasePropertiesObserver observer);
  void removePurchasePropertiesObserver(NSUInteger token);

  // Hands a background save of the manager's to the course library's merge.
  void managedObjectContextDidSave(const NSNotification &notification);

  // Display images
  // The materials image cache ("materials-<model>-<scale>" in Documents), opened on first use; any
  // caller may put another in its place.
  virtual QVImageCachePtr imageCache() const;
  void setImageCache(QVImageCachePtr cache);
  // Asks for a better stored thumbnail (the material's own file, else its thumbnail URL) on a
  // background queue; returns at once.
  virtual void refreshThumbnailForMaterialObjectID(const NSManagedObjectIDPtr &id);
  // Makes the material's display image on a background queue; on the main queue stores it in the
  // cache under the material's key and posts kEDMaterialManagerMaterialDisplayChangedNotification
  // with {"image": image}. While a refresh or fetch of a material runs, further ones are dropped.
  virtual void fetchAndNotifyImageForMaterialObjectID(const NSManagedObjectIDPtr &id, const QVImageCachePtr &cache);
  // Makes the display image on `queue` (null: the main queue) and hands it with the key to
  // `completion` on the main queue; no cache, no notification.
  void imageForMaterialObjectID(const NSManagedObjectIDPtr &id,
                                std::function<void(const UIImagePtr &image, const QString &key)> completion,
                                dispatch_queue_t queue);
  // Synchronous: the PDF's first page, the book's artwork, the thumbnail URL's picture, else (when
  // `isTemporary` is given) a book's placeholder, flagged. Blocks on a download.
  static UIImagePtr _fetchImageForMaterialObjectID(const NSManagedObjectIDPtr &id, bool *isTemporary);
  // The first page drawn on white at the size of a thumbnail of this screen (scale 1), never at
  // the page's own size; nil for a file that cannot be read, is locked or has no page.
  static UIImagePtr _pdfCoverImageForURL(const NSURL &url);
  // Empties the memory level of the materials image cache.
  void didReceiveMemoryWarning(const NSNotification &notification);
  // The cache key (and notification object) of a material.
  static QString imageKeyForMaterialObjectID(const NSManagedObjectIDPtr &id);
  static QString materialsImageCacheIdentifier();
  // 8 MiB above 256 MiB of physical memory, else 1 MiB.
  static uint32_t materialsImageCacheMemorySize(unsigned long long physicalMemory);
  // The keys of the materials whose refresh or fetch is under way.
  QStringList outstandingImageFetchRequests() const;

private:
  void _sendKVOForPurchaseProperties(const EDMaterialPurchasePropertiesPtr &properties, const NSManagedObjectIDPtr &id);
  void setWatched(const std::shared_ptr<EDMaterial> &material, NSInteger viewed);
  void computeAssetID(const NSManagedObjectIDPtr &id);
  void addOperation(const NSOperationQueuePtr &queue, const NSOperationPtr &operation);

  NSOperationQueuePtr m_storeMaterialRefreshQueue;
  NSOperationQueuePtr m_checkDownloadedMaterialsQueue;

  // The registry and its observers; the entries guard their own state.
  mutable std::mutex m_registryLock;
  PurchasePropertiesRegistry m_materialPurchaseProperties;
  std::map<NSUInteger, std::shared_ptr<PurchasePropertiesObserver>> m_registryObservers;
  NSUInteger m_nextObserverToken = 1;

  mutable std::mutex m_assetIDLock;
  std::vector<QString> m_outstandingAssetIDComputations; // URIs of the materials' object IDs

  struct DisplayImages;
  static std::shared_ptr<DisplayImages> makeDisplayImages();
  std::shared_ptr<DisplayImages> m_displayImages = makeDisplayImages();
};

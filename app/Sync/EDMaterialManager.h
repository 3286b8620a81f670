#pragma once
// The material manager of the downloads: store offers known per material, thumbnail refreshes
// and removal of local content. The downloads build it out; until then it knows no offers and
// keeps the thumbnail requests it was given.

#include "Cache/QVImageCache.h"
#include "CoreData/NSManagedObjectID.h"
#include "Sync/EDMaterialPurchaseProperties.h"
#include "Sync/EDStoreItemMetadata.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class EDMaterial;

// Object: the text of the URI representation of the material's object ID; no user info.
inline const QString kEDMaterialManagerMaterialDisplayChangedNotification =
    QStringLiteral("EDMaterialManagerMaterialDisplayChangedNotification");

class EDMaterialManager {
public:
  virtual ~EDMaterialManager() = default;
  // The one manager, never nil; tests put a double in its place.
  static std::shared_ptr<EDMaterialManager> sharedInstance();
  static void setSharedInstance(std::shared_ptr<EDMaterialManager> manager);

  // The offers known for the material with that ID (its entry of materialPurchaseProperties); nil
  // when there are none.
  virtual EDMaterialPurchasePropertiesPtr purchasePropertiesForMaterialObjectID(const NSManagedObjectIDPtr &id) const;
  // Asks for a better thumbnail; returns at once. An ID still outstanding is asked once.
  virtual void refreshThumbnailForMaterialObjectID(const NSManagedObjectIDPtr &id);
  virtual void deleteMaterialFromDevice(const std::shared_ptr<EDMaterial> &material);

  // What the material downloader asks of the manager. Until the store refreshes, the update checks,
  // the asset bookkeeping and the display images are built, each of these only says once in the
  // log that it is not built and does nothing else; they return at once and may be called from
  // any thread.
  // Queues a check of update offers for installed applications and downloaded books.
  virtual void refreshMaterialUpdates();
  // Queues a refresh of the material's store metadata.
  virtual void refreshStoreMetadataForMaterial(const NSManagedObjectIDPtr &id);
  // Computes the asset identifier of a downloaded book or document.
  virtual void computeAssetIDForMaterialObjectID(const NSManagedObjectIDPtr &id);
  // Gives every material with the asset ID this local URL and media-library identifier (null and 0
  // for none); nothing for a null asset ID.
  virtual void updateMaterialLocalURL(const QString &localURL, quint64 corvanePID, const QString &assetID);
  // The materials image cache; nil while there is none.
  virtual QVImageCachePtr imageCache() const;
  // Makes the material's display image, stores it in the cache and announces it.
  virtual void fetchAndNotifyImageForMaterialObjectID(const NSManagedObjectIDPtr &id, const QVImageCachePtr &cache);

  std::vector<NSManagedObjectIDPtr> outstandingThumbnailRefreshes() const;

private:
  mutable std::mutex m_lock;
  std::vector<NSManagedObjectIDPtr> m_outstanding;
};

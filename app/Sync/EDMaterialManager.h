#pragma once
// The material manager of the downloads: store offers known per material, thumbnail refreshes
// and removal of local content, and the materials' display images.

#include "Cache/QVImageCache.h"
#include "CoreData/NSManagedObjectID.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSURL.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIImage.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class EDMaterial;

// Object: the text of the URI representation of the material's object ID; user info {"image": the
// new display image}, or none when only the material's download changed.
inline const QString kEDMaterialManagerMaterialDisplayChangedNotification =
    QStringLiteral("EDMaterialManagerMaterialDisplayChangedNotification");

class EDStoreItemOfferMetadata {
public:
  explicit EDStoreItemOfferMetadata(bool isUpdate = false, QString buyParameters = QString())
      : m_isUpdate(isUpdate), m_buyParameters(std::move(buyParameters)) {}
  bool isUpdate() const { return m_isUpdate; }
  // What a purchase of this offer sends to the store; opaque.
  const QString &buyParameters() const { return m_buyParameters; }

private:
  bool m_isUpdate;
  QString m_buyParameters;
};
using EDStoreItemOfferMetadataPtr = std::shared_ptr<EDStoreItemOfferMetadata>;

class EDMaterialPurchaseProperties {
public:
  explicit EDMaterialPurchaseProperties(EDStoreItemOfferMetadataPtr offer = nullptr) : m_offer(std::move(offer)) {}
  // The offer a purchase uses: the update offer while there is one, else the offer; or nil.
  EDStoreItemOfferMetadataPtr directOfferToUse() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_updateOffer ? m_updateOffer : m_offer;
  }
  EDStoreItemOfferMetadataPtr updateOffer() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_updateOffer;
  }
  void setUpdateOffer(EDStoreItemOfferMetadataPtr offer) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_updateOffer = std::move(offer);
  }
  void clearUpdateOffer() { setUpdateOffer(nullptr); }

private:
  mutable std::mutex m_lock; // the update check clears offers off the main thread
  EDStoreItemOfferMetadataPtr m_offer;
  EDStoreItemOfferMetadataPtr m_updateOffer;
};
using EDMaterialPurchasePropertiesPtr = std::shared_ptr<EDMaterialPurchaseProperties>;

class EDMaterialManager {
public:
  virtual ~EDMaterialManager() = default;
  // The one manager, never nil; tests put a double in its place.
  static std::shared_ptr<EDMaterialManager> sharedInstance();
  static void setSharedInstance(std::shared_ptr<EDMaterialManager> manager);

  // The offers known for the material with that ID (its entry of materialPurchaseProperties); nil
  // when there are none.
  virtual EDMaterialPurchasePropertiesPtr purchasePropertiesForMaterialObjectID(const NSManagedObjectIDPtr &id) const;
  virtual void deleteMaterialFromDevice(const std::shared_ptr<EDMaterial> &material);

  // What the material downloader asks of the manager. Until the store refreshes, the update checks
  // and the asset bookkeeping are built, each of these only says once in the log that it is not
  // built and does nothing else; they return at once and may be called from any thread.
  // Queues a check of update offers for installed applications and downloaded books.
  virtual void refreshMaterialUpdates();
  // Queues a refresh of the material's store metadata.
  virtual void refreshStoreMetadataForMaterial(const NSManagedObjectIDPtr &id);
  // Computes the asset identifier of a downloaded book or document.
  virtual void computeAssetIDForMaterialObjectID(const NSManagedObjectIDPtr &id);
  // Gives every material with the asset ID this local URL and media-library identifier (null and 0
  // for none); nothing for a null asset ID.
  virtual void updateMaterialLocalURL(const QString &localURL, quint64 corvanePID, const QString &assetID);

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
  struct DisplayImages;
  static std::shared_ptr<DisplayImages> makeDisplayImages();
  std::shared_ptr<DisplayImages> m_displayImages = makeDisplayImages();
};

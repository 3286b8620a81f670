#include "Sync/EDStoreMaterialMetadataRefreshOperation.h"

#include "Foundation/NSLog.h"
#include "Model/EDMaterial.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialApp.h"
#include "Store/KSLookupRequest.h"
#include "Sync/EDMaterialManager.h"
#include "Sync/EDMaterialPurchaseProperties.h"

#include <cmath>

namespace {

constexpr const char *kWaitName = "-[EDStoreMaterialMetadataRefreshOperation refreshMaterialMetadataUsingKSItem]";
// The application icon size of application thumbnails, and the thumbnail size of other materials.
constexpr CGSize kApplicationArtworkSize{57, 57};
constexpr CGSize kMaterialArtworkSize{88, 88};

bool isMedia(const QString &type) { return type == QLatin1String("audio") || type == QLatin1String("video"); }

} // namespace

EDStoreMaterialMetadataRefreshOperation::EDStoreMaterialMetadataRefreshOperation(
    std::vector<NSManagedObjectIDPtr> materialObjectIDs)
    : m_materialObjectIDs(std::move(materialObjectIDs)) {}

EDStoreMaterialMetadataRefreshOperation::EDStoreMaterialMetadataRefreshOperation(
    const NSManagedObjectIDPtr &materialObjectID)
    : EDStoreMaterialMetadataRefreshOperation(std::vector<NSManagedObjectIDPtr>{materialObjectID}) {}

EDStoreMaterialMetadataRefreshOperation::~EDStoreMaterialMetadataRefreshOperation() { dropRequests(); }

void EDStoreMaterialMetadataRefreshOperation::main() {
  if (m_materialObjectIDs.empty()) return;
  scheduleDummyTimer();
  if (createPrivateContext()) refreshMaterialMetadata();
  invalidateDummyTimer();
  releasePrivateContext();
  // After the save, so that the check sees the new bundle identifiers.
  if (m_appBundleChanged && !isCancelled()) EDMaterialManager::sharedInstance()->refreshDownloadStatesForApps();
}

void EDStoreMaterialMetadataRefreshOperation::refreshMaterialMetadata() {
  if (isCancelled()) return;
  refreshMaterialMetadataUsingKSItem();
}

const QHash<quint64, NSManagedObjectIDPtr> &EDStoreMaterialMetadataRefreshOperation::tarvidIDToObjectIDMap() {
  if (m_tarvidIDToObjectIDMap) return *m_tarvidIDToObjectIDMap;
  auto &map = m_tarvidIDToObjectIDMap.emplace();
  map.reserve(qsizetype(m_materialObjectIDs.size()));
  for (const auto &id : m_materialObjectIDs) {
    if (!id || !moc()) continue;
    const auto material = std::dynamic_pointer_cast<EDMaterial>(moc()->existingObjectWithID(id, nullptr));
    if (!material) continue;
    if (const quint64 tarvidID = material->tarvidID()) map.insert(tarvidID, id);
  }
  return map;
}

bool EDStoreMaterialMetadataRefreshOperation::lookupsCompleted() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_lookupsCompleted;
}

QVariantList EDStoreMaterialMetadataRefreshOperation::lookupIdentifiers() {
  QVariantList ids;
  for (const quint64 key : tarvidIDToObjectIDMap().keys())
    ids << QVariant::fromValue<qulonglong>(key);
  return ids;
}

void EDStoreMaterialMetadataRefreshOperation::refreshMaterialMetadataUsingKSItem() {
  const QVariantList ids = lookupIdentifiers();
  if (ids.isEmpty()) return;

  auto lookup = std::make_shared<KSItemLookupRequest>();
  lookup->setDelegate(std::static_pointer_cast<EDStoreMaterialMetadataRefreshOperation>(shared_from_this()));
  lookup->setValueForParameter(ids, KSItemLookupParameterCorvaneStoreIdentifier);
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_lookupRequest = lookup;
    m_lookupsCompleted = false;
    m_storeItems.clear();
  }
  if (!lookup->start()) completeLookups();

  // Ends on the store's answer, a cancellation or the frame's time-out; both requests are
  // cancelled on the last two. A personalisation still outstanding leaves the items as found.
  if (!waitWhile([this] { return !lookupsCompleted(); }, kWaitName)) dropRequests();

  std::vector<KSItemPtr> items;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    items = m_storeItems;
  }
  if (isCancelled() || items.empty()) return;
  std::vector<EDStoreItemMetadataPtr> records;
  for (const auto &item : items)
    if (auto record = EDStoreItemMetadata::initWithKSItem(item)) records.push_back(std::move(record));
  refreshMaterialMetadataWithStoreItems(records);
}

void EDStoreMaterialMetadataRefreshOperation::refreshMaterialMetadataUsingKSLookup() {
  const QVariantList ids = lookupIdentifiers();
  if (ids.isEmpty()) return;
  auto request = std::make_shared<KSLookupRequest>();
  request->setKeyProfile(KSLookupKeyProfileProduct);
  request->setLocalizationStyle(1);
  request->setAuthenticatesIfNeeded(false);
  request->setValueForRequestParameter(ids, KSLookupParameterItemIdentifiers);
  std::weak_ptr<NSOperation> weakSelf = weak_from_this();
  (void)request->startWithLookupBlock([weakSelf](const KSLookupResponsePtr &response, const NSErrorPtr &error) {
    const auto self = weakSelf.lock();
    if (!self || self->isCancelled()) return;
    if (error || !response) {
      NSLog(QStringLiteral("Error looking up store item metadata. Status: %lu Error: %@"),
            qulonglong(response ? response->status() : 0), error ? error->description() : QStringLiteral("(null)"));
      return;
    }
    // Read only: this form applies nothing.
    for (const auto &result : response->valueForProperty(KSLookupPropertyResults).toMap())
      (void)KSGetItemIdentifierFromValue(result.toMap().value(KSLookupPropertyItemIdentifier));
  });
}

void EDStoreMaterialMetadataRefreshOperation::refreshMaterialMetadataWithStoreItems(
    const std::vector<EDStoreItemMetadataPtr> &storeItems) {
  const auto &map = tarvidIDToObjectIDMap();
  for (const auto &record : storeItems) {
    if (!record) continue;
    const auto id = map.value(record->tarvidID());
    if (!id) continue;
    const auto material = std::dynamic_pointer_cast<EDMaterial>(moc()->existingObjectWithID(id, nullptr));
    if (!material || material->tarvidID() != record->tarvidID()) continue;

    if (!record->artistName().isNull()) {
      if (record->artistName() != material->attribution()) material->setAttribution(record->artistName());
    } else if (!record->studioName().isNull() && material->attribution().isNull()) {
      material->setAttribution(record->studioName());
    }
    if (!record->name().isNull() && record->name() != material->title()) material->setTitle(record->name());
    if (record->releaseDate() && record->releaseDate() != material->dateCreated())
      material->setDateCreated(record->releaseDate());

    const QString type = material->materialType();
    const bool isApp = type == QLatin1String("app");
    if (const auto artwork = record->bestArtworkForSize(isApp ? kApplicationArtworkSize : kMaterialArtworkSize))
      if (!artwork->url().isNull() && artwork->url() != material->thumbnailURL())
        material->setThumbnailURL(artwork->url());

    if (isApp)
      if (const auto app = std::dynamic_pointer_cast<EDMaterialApp>(material);
          app && app->bundleID() != record->bundleID()) {
        app->setBundleID(record->bundleID());
        m_appBundleChanged = true;
      }

    const auto av = isMedia(type) ? std::dynamic_pointer_cast<EDMaterialAV>(material) : nullptr;
    for (const auto &offer : record->offers()) {
      if (offer->fileSize() == 0) continue;
      if (material->fileSize() != offer->fileSize()) material->setFileSize(offer->fileSize());
      if (av && offer->duration() > 0 && std::fabs(float(av->duration()) - float(offer->duration())) >= 0.5f)
        av->setDuration(offer->duration());
    }

    refreshPurchasePropertiesForMaterialObjectIDStoreItem(id, record);
  }
  if (moc()->hasChanges()) (void)saveContextIfNeeded();
}

void EDStoreMaterialMetadataRefreshOperation::refreshPurchasePropertiesForMaterialObjectIDStoreItem(
    const NSManagedObjectIDPtr &id, const EDStoreItemMetadataPtr &storeItem) {
  const NSManagedObjectIDPtr objectID = id;
  if (!objectID || !storeItem || storeItem->offers().empty()) return;
  const auto manager = EDMaterialManager::sharedInstance();
  auto properties = manager->purchasePropertiesForMaterialObjectID(objectID);
  if (!properties) properties = std::make_shared<EDMaterialPurchaseProperties>();
  // The ordinary offers are replaced in one step, so a screen never reads an entry without them.
  std::vector<EDStoreItemOfferMetadataPtr> ordinary;
  for (const auto &offer : storeItem->offers())
    if (offer->isUpdate())
      properties->amendUpdateOffer(offer);
    else
      ordinary.push_back(offer);
  properties->setOffers(std::move(ordinary));
  manager->setPurchaseProperties(properties, objectID);
}

void EDStoreMaterialMetadataRefreshOperation::itemLookupRequestDidFindItems(const KSItemLookupRequestPtr &,
                                                                            const std::vector<KSItemPtr> &items) {
  if (isCancelled()) return completeLookups();
  auto personalize = std::make_shared<KSPersonalizeOffersRequest>(items);
  personalize->setDelegate(std::static_pointer_cast<EDStoreMaterialMetadataRefreshOperation>(shared_from_this()));
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (m_lookupsCompleted) return; // the wait has ended
    m_storeItems = items;
    m_personalizeRequest = personalize;
  }
  if (personalize->start()) return;
  // Unpersonalised, as after a failed personalisation.
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_personalizeRequest.reset();
  }
  completeLookups();
}

void EDStoreMaterialMetadataRefreshOperation::requestDidFailWithError(const KSItemLookupRequestPtr &,
                                                                      const NSErrorPtr &) {
  completeLookups();
}

void EDStoreMaterialMetadataRefreshOperation::personalizeOffersRequestDidReceiveResponse(
    const KSPersonalizeOffersRequestPtr &, const KSPersonalizeOffersResponsePtr &response) {
  if (!isCancelled() && response) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_storeItems = response->personalizedItems();
  }
  completeLookups();
}

void EDStoreMaterialMetadataRefreshOperation::requestDidFailWithError(const KSPersonalizeOffersRequestPtr &,
                                                                      const NSErrorPtr &) {
  completeLookups();
}

void EDStoreMaterialMetadataRefreshOperation::completeLookups() {
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_lookupsCompleted = true;
  }
  wakeWaitingThread();
}

void EDStoreMaterialMetadataRefreshOperation::dropRequests() {
  KSItemLookupRequestPtr lookup;
  KSPersonalizeOffersRequestPtr personalize;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_lookupsCompleted = true; // an answer on its way starts nothing more
    lookup = m_lookupRequest;
    personalize = m_personalizeRequest;
  }
  if (lookup) {
    lookup->setDelegate({});
    lookup->cancel();
  }
  if (personalize) {
    personalize->setDelegate({});
    personalize->cancel();
  }
}

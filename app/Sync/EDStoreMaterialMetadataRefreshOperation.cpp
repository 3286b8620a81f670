#include "Sync/EDStoreMaterialMetadataRefreshOperation.h"

EDStoreMaterialMetadataRefreshOperation::EDStoreMaterialMetadataRefreshOperation(
    std::vector<NSManagedObjectIDPtr> materialObjectIDs)
    : m_materialObjectIDs(std::move(materialObjectIDs)) {}

EDStoreMaterialMetadataRefreshOperation::EDStoreMaterialMetadataRefreshOperation(
    const NSManagedObjectIDPtr &materialObjectID)
    : EDStoreMaterialMetadataRefreshOperation(std::vector<NSManagedObjectIDPtr>{materialObjectID}) {}

EDStoreMaterialMetadataRefreshOperation::~EDStoreMaterialMetadataRefreshOperation() = default;

void EDStoreMaterialMetadataRefreshOperation::main() {}
void EDStoreMaterialMetadataRefreshOperation::cancel() { EDSyncOperation::cancel(); }
void EDStoreMaterialMetadataRefreshOperation::refreshMaterialMetadata() {}
void EDStoreMaterialMetadataRefreshOperation::refreshMaterialMetadataUsingKSItem() {}
void EDStoreMaterialMetadataRefreshOperation::refreshMaterialMetadataUsingKSLookup() {}
void EDStoreMaterialMetadataRefreshOperation::refreshMaterialMetadataWithStoreItems(
    const std::vector<EDStoreItemMetadataPtr> &) {}
void EDStoreMaterialMetadataRefreshOperation::refreshPurchasePropertiesForMaterialObjectIDStoreItem(
    const NSManagedObjectIDPtr &, const EDStoreItemMetadataPtr &) {}

const QHash<quint64, NSManagedObjectIDPtr> &EDStoreMaterialMetadataRefreshOperation::tarvidIDToObjectIDMap() {
  if (!m_tarvidIDToObjectIDMap) m_tarvidIDToObjectIDMap.emplace();
  return *m_tarvidIDToObjectIDMap;
}

bool EDStoreMaterialMetadataRefreshOperation::lookupsCompleted() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_lookupsCompleted;
}

void EDStoreMaterialMetadataRefreshOperation::itemLookupRequestDidFindItems(const KSItemLookupRequestPtr &,
                                                                            const std::vector<KSItemPtr> &) {}
void EDStoreMaterialMetadataRefreshOperation::requestDidFailWithError(const KSItemLookupRequestPtr &,
                                                                      const NSErrorPtr &) {}
void EDStoreMaterialMetadataRefreshOperation::personalizeOffersRequestDidReceiveResponse(
    const KSPersonalizeOffersRequestPtr &, const KSPersonalizeOffersResponsePtr &) {}
void EDStoreMaterialMetadataRefreshOperation::requestDidFailWithError(const KSPersonalizeOffersRequestPtr &,
                                                                      const NSErrorPtr &) {}
void EDStoreMaterialMetadataRefreshOperation::completeLookups() {}
void EDStoreMaterialMetadataRefreshOperation::dropRequests() {}

#pragma once
// Looks a batch of store materials up in the store, personalises their offers for the signed-in
// account, writes the store's names, dates, pictures, sizes and durations into the materials and
// registers each material's offers with the material manager. Runs on the manager's serial store
// refresh queue, in the sync operation frame; the store's answers arrive while main() waits.

#include "CoreData/NSManagedObjectID.h"
#include "Store/KSItemLookupRequest.h"
#include "Sync/EDStoreItemMetadata.h"
#include "Sync/EDSyncOperation.h"

#include <QHash>

#include <mutex>
#include <optional>
#include <vector>

class EDStoreMaterialMetadataRefreshOperation : public EDSyncOperation,
                                                public KSItemLookupRequestDelegate,
                                                public KSPersonalizeOffersDelegate {
public:
  explicit EDStoreMaterialMetadataRefreshOperation(std::vector<NSManagedObjectIDPtr> materialObjectIDs);
  explicit EDStoreMaterialMetadataRefreshOperation(const NSManagedObjectIDPtr &materialObjectID);
  // Lets go of both store requests and cancels them.
  ~EDStoreMaterialMetadataRefreshOperation() override;

  const std::vector<NSManagedObjectIDPtr> &materialObjectIDs() const { return m_materialObjectIDs; }

  void main() override;

  // Nothing when cancelled; else the item lookup.
  void refreshMaterialMetadata();
  // Lookup, personalisation and the wait for both, then the store items applied.
  void refreshMaterialMetadataUsingKSItem();
  // A product-lookup form nothing calls: logs a failure, else reads the results' identifiers.
  void refreshMaterialMetadataUsingKSLookup();
  // Writes each record into its material and registers its offers; saves the context.
  void refreshMaterialMetadataWithStoreItems(const std::vector<EDStoreItemMetadataPtr> &storeItems);
  // The record's offers into the material's registry entry; a record without offers changes nothing.
  void refreshPurchasePropertiesForMaterialObjectIDStoreItem(const NSManagedObjectIDPtr &id,
                                                             const EDStoreItemMetadataPtr &storeItem);

  // Store identifier → material object ID, built on first read in the private context; a later
  // material with the same identifier replaces an earlier one.
  const QHash<quint64, NSManagedObjectIDPtr> &tarvidIDToObjectIDMap();
  bool lookupsCompleted() const;

  // Store request callbacks, on the store thread.
  void itemLookupRequestDidFindItems(const KSItemLookupRequestPtr &request,
                                     const std::vector<KSItemPtr> &items) override;
  void requestDidFailWithError(const KSItemLookupRequestPtr &request, const NSErrorPtr &error) override;
  void personalizeOffersRequestDidReceiveResponse(const KSPersonalizeOffersRequestPtr &request,
                                                  const KSPersonalizeOffersResponsePtr &response) override;
  void requestDidFailWithError(const KSPersonalizeOffersRequestPtr &request, const NSErrorPtr &error) override;

private:
  // The map's store identifiers as the lookups take them.
  QVariantList lookupIdentifiers();
  void completeLookups();
  // Clears the delegate of both requests and cancels them.
  void dropRequests();

  const std::vector<NSManagedObjectIDPtr> m_materialObjectIDs;
  std::optional<QHash<quint64, NSManagedObjectIDPtr>> m_tarvidIDToObjectIDMap;
  mutable std::mutex m_mutex; // the store thread's callbacks against the operation's thread
  KSItemLookupRequestPtr m_lookupRequest;
  KSPersonalizeOffersRequestPtr m_personalizeRequest;
  bool m_lookupsCompleted = false;
  std::vector<KSItemPtr> m_storeItems;
  bool m_appBundleChanged = false;
};

#pragma once
// Finds newer versions of what the device holds: asks the store which installed applications have
// updates and looks up the store's current edition of every downloaded store book, and registers
// an update offer in the material manager's registry for each material with a newer version. The
// update offers of the registry are cleared when the check starts. `main` returns before the
// store answers; the answers arrive later on the store thread and each works in a private context
// of its own that is never saved.

#include "Foundation/NSError.h"
#include "Store/KSLookupRequest.h"
#include "Store/KSSoftwareUpdatesRequest.h"
#include "Sync/EDStoreItemMetadata.h"
#include "Sync/EDSyncOperation.h"

#include <QMap>

class EDMaterialUpdateCheckOperation : public EDSyncOperation {
public:
  void main() override;

  void checkAppsForUpdates();
  void handleAppUpdatesResponse(const KSSoftwareUpdatesResponsePtr &response);
  void checkBooksForUpdates();
  // The book lookup's answer, with the local edition of each looked-up store identifier.
  void handleBookLookupResponse(const KSLookupResponsePtr &response, const NSErrorPtr &error,
                                const QMap<quint64, QString> &localVersions);
  // Registers the offer as the update offer of every material with that store identifier.
  void addUpdateOfferForMaterialsWithTarvidID(const EDStoreItemOfferMetadataPtr &offer, quint64 tarvidID);

private:
  std::shared_ptr<EDMaterialUpdateCheckOperation> self();
};

#pragma once
// The store offers of one material: the ordinary offers in the store's order and the offer that
// updates an installed application or a downloaded book. Entries of the material manager's
// registry are changed in place from background threads (refreshes, update checks) while screens
// read them on the main thread, so every member is read and written under the entry's lock.

#include "Sync/EDStoreItemMetadata.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class EDMaterialPurchaseProperties {
public:
  EDMaterialPurchaseProperties() = default;
  EDMaterialPurchaseProperties(const EDMaterialPurchaseProperties &) = delete;
  EDMaterialPurchaseProperties &operator=(const EDMaterialPurchaseProperties &) = delete;

  std::vector<EDStoreItemOfferMetadataPtr> offers() const;
  void setOffers(std::vector<EDStoreItemOfferMetadataPtr> offers);
  EDStoreItemOfferMetadataPtr updateOffer() const;
  void setUpdateOffer(EDStoreItemOfferMetadataPtr offer);

  // An update goes to amendUpdateOffer, any other offer is appended.
  void addOffer(const EDStoreItemOfferMetadataPtr &offer);
  void addOffers(const std::vector<EDStoreItemOfferMetadataPtr> &offers);
  // Takes only updates. A new or different version replaces the update offer; the same nonzero
  // version keeps it and amends it with new buy parameters and a confirmed validity, so a known
  // version never loses either.
  void amendUpdateOffer(const EDStoreItemOfferMetadataPtr &offer);
  // Leaves the update offer.
  void clearOffers();
  void clearUpdateOffer();

  // What a buy or update button acts on: a valid update offer, else the one ordinary offer; or nil.
  EDStoreItemOfferMetadataPtr directOfferToUse() const;
  // No direct offer and more than one ordinary offer.
  bool hasMultipleOffers() const;
  QString description() const;

private:
  mutable std::mutex m_lock;
  std::vector<EDStoreItemOfferMetadataPtr> m_offers;
  EDStoreItemOfferMetadataPtr m_updateOffer;
};
using EDMaterialPurchasePropertiesPtr = std::shared_ptr<EDMaterialPurchaseProperties>;

#include "Sync/EDMaterialPurchaseProperties.h"

std::vector<EDStoreItemOfferMetadataPtr> EDMaterialPurchaseProperties::offers() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_offers;
}

void EDMaterialPurchaseProperties::setOffers(std::vector<EDStoreItemOfferMetadataPtr> offers) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_offers = std::move(offers);
}

EDStoreItemOfferMetadataPtr EDMaterialPurchaseProperties::updateOffer() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_updateOffer;
}

void EDMaterialPurchaseProperties::setUpdateOffer(EDStoreItemOfferMetadataPtr offer) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_updateOffer = std::move(offer);
}

void EDMaterialPurchaseProperties::addOffer(const EDStoreItemOfferMetadataPtr &offer) {
  if (!offer) return;
  if (offer->isUpdate()) return amendUpdateOffer(offer);
  std::lock_guard<std::mutex> hold(m_lock);
  m_offers.push_back(offer);
}

void EDMaterialPurchaseProperties::addOffers(const std::vector<EDStoreItemOfferMetadataPtr> &offers) {
  for (const auto &offer : offers)
    addOffer(offer);
}

void EDMaterialPurchaseProperties::amendUpdateOffer(const EDStoreItemOfferMetadataPtr &offer) {
  if (!offer || !offer->isUpdate()) return;
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_updateOffer || m_updateOffer->internalVersion() == 0 ||
      m_updateOffer->internalVersion() != offer->internalVersion()) {
    m_updateOffer = offer;
    return;
  }
  const bool newParameters =
      !offer->buyParameters().isNull() && offer->buyParameters() != m_updateOffer->buyParameters();
  const bool newlyValid = offer->validUpdate() && !m_updateOffer->validUpdate();
  if (!newParameters && !newlyValid) return;
  // Readers may hold the current offer: the amended one is a copy put in its place.
  auto amended = std::make_shared<EDStoreItemOfferMetadata>(*m_updateOffer);
  if (newParameters) amended->setBuyParameters(offer->buyParameters());
  if (newlyValid) amended->setValidUpdate(true);
  m_updateOffer = std::move(amended);
}

void EDMaterialPurchaseProperties::clearOffers() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_offers.clear();
}

void EDMaterialPurchaseProperties::clearUpdateOffer() { setUpdateOffer(nullptr); }

EDStoreItemOfferMetadataPtr EDMaterialPurchaseProperties::directOfferToUse() const {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_updateOffer && m_updateOffer->isValidUpdate()) return m_updateOffer;
  return m_offers.size() == 1 ? m_offers.front() : nullptr;
}

bool EDMaterialPurchaseProperties::hasMultipleOffers() const {
  if (directOfferToUse()) return false;
  std::lock_guard<std::mutex> hold(m_lock);
  return m_offers.size() > 1;
}

QString EDMaterialPurchaseProperties::description() const {
  const auto update = updateOffer();
  const auto all = offers();
  QString text = QStringLiteral("<EDMaterialPurchaseProperties: 0x%1> with Update offer: %2\n%3 offers:")
                     .arg(quintptr(this), 0, 16)
                     .arg(update ? update->description() : QStringLiteral("(null)"))
                     .arg(all.size());
  for (const auto &offer : all)
    text += QLatin1Char('\n') + offer->description();
  return text;
}

#include "Sync/EDStoreItemMetadata.h"

#include "Store/KSItem.h"

bool EDStoreItemOfferMetadata::isValidUpdate() const {
  return m_isUpdate && m_validUpdate && !m_buyParameters.isNull();
}

QString EDStoreItemOfferMetadata::description() const { return {}; }

EDStoreItemMetadata::EDStoreItemMetadata(const KSItem &item) { (void)item; }

EDStoreItemMetadataPtr EDStoreItemMetadata::initWithKSItem(const KSItemPtr &item) {
  return item ? std::make_shared<EDStoreItemMetadata>(*item) : nullptr;
}

EDStoreItemArtworkMetadataPtr EDStoreItemMetadata::bestArtworkForSize(CGSize size) const {
  auto images = imagesForSize(size);
  return images.empty() ? nullptr : images.back();
}

std::vector<EDStoreItemArtworkMetadataPtr> EDStoreItemMetadata::imagesForSize(CGSize size) const {
  return imagesForSizeScale(size, 0);
}

std::vector<EDStoreItemArtworkMetadataPtr> EDStoreItemMetadata::imagesForSizeScale(CGSize, float) const { return {}; }

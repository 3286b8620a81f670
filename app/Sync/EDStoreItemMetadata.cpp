#include "Sync/EDStoreItemMetadata.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Store/KSItem.h"
#include "UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString textOrNil(const QString &text) { return text.isNull() ? QStringLiteral("(null)") : text; }

QChar yesNo(bool value) { return value ? QLatin1Char('Y') : QLatin1Char('N'); }

// An unsigned 64-bit number of a record member; 0 for none or anything else.
quint64 unsignedValue(const QVariant &value) {
  if (!value.isValid()) return 0;
  bool ok = false;
  const quint64 number = value.toULongLong(&ok);
  return ok ? number : 0;
}

// Width over height; 1.0 for a height that is not above 0.
double aspectRatio(double width, double height) { return height > 0 ? width / height : 1.0; }

bool scaleMatches(float artwork, float requested) {
  return requested < 0.001f || std::fabs(artwork - requested) < 0.001f;
}

bool sameShape(CGSize requested, CGSize artwork) {
  if (qint64(requested.width) == 0 || qint64(requested.height) == 0 || qint64(artwork.width) == 0 ||
      qint64(artwork.height) == 0)
    return true;
  return std::fabs(aspectRatio(requested.width, requested.height) - aspectRatio(artwork.width, artwork.height)) < 0.001;
}

} // namespace

bool EDStoreItemOfferMetadata::isValidUpdate() const {
  return m_isUpdate && m_validUpdate && !m_buyParameters.isNull();
}

QString EDStoreItemOfferMetadata::description() const {
  return QStringLiteral("<EDStoreItemOfferMetadata: 0x%1> Price: %2 Action: %3 BuyParams: %4 OneTap: %5 Update: %6 "
                        "internalVersion: %7")
      .arg(quintptr(this), 0, 16)
      .arg(textOrNil(m_priceString), textOrNil(m_buyActionText), textOrNil(m_buyParameters))
      .arg(yesNo(m_oneTapBuy))
      .arg(yesNo(m_isUpdate))
      .arg(m_internalVersion);
}

EDStoreItemMetadata::EDStoreItemMetadata(const KSItem &item)
    : m_tarvidID(KSGetItemIdentifierFromValue(item.CorvaneStoreIdentifier())), m_artistName(item.artistName()),
      m_bundleID(item.bundleIdentifier()), m_bundleVersion(item.bundleVersion()), m_kind(item.itemKind()),
      m_name(item.itemTitle()), m_studioName(item.rawItemDictionary().value(QStringLiteral("studio-name")).toString()) {
  if (const QDateTime released = item.releaseDate(); released.isValid())
    m_releaseDate = NSDate::fromQDateTime(released);

  for (const auto &image : item.imageCollection().itemImages()) {
    auto artwork = std::make_shared<EDStoreItemArtworkMetadata>();
    artwork->setScale(float(image.imageScale));
    artwork->setSize(CGSize{CGFloat(float(image.width)), CGFloat(float(image.height))});
    artwork->setUrl(image.URL.absoluteString());
    m_artworks.push_back(std::move(artwork));
  }

  const auto &offers = item.allItemOffers();
  if (offers.empty()) return;
  const quint64 version = unsignedValue(item.valueForProperty(QStringLiteral("version-external-identifier")));
  const bool from8 = QVSystemVersionAtLeast8_0();
  for (const auto &storeOffer : offers) {
    if (!storeOffer) continue;
    auto offer = std::make_shared<EDStoreItemOfferMetadata>();
    offer->setBuyActionText(storeOffer->actionDisplayName());
    if (from8) {
      const QString action = storeOffer->actionDisplayName().toLower();
      const bool installs = action == QLatin1String("install") || action == QLatin1String("buy now");
      offer->setBuyParameters(
          storeOffer->valueForProperty(installs ? QStringLiteral("action-params") : QStringLiteral("buy-params"))
              .toString());
    } else {
      offer->setBuyParameters(storeOffer->buyParameters());
    }
    if (storeOffer->offerIdentifier() == KSItemOfferIdentifierSoftwareUpdate) {
      offer->setIsUpdate(true);
      offer->setPriceString(NSLocalizedString(QStringLiteral("UPDATE")));
      offer->setOneTapBuy(true);
      offer->setInternalVersion(version);
      if (from8) offer->setBuyParameters(storeOffer->valueForProperty(QStringLiteral("action-params")).toString());
    } else {
      offer->setPriceString(storeOffer->priceDisplay());
      offer->setOneTapBuy(storeOffer->isOneTapOffer());
    }
    if (const auto media = storeOffer->offerMedia()) {
      offer->setFileSize(media->mediaFileSize);
      if (media->fullDurationInMilliseconds != -1)
        offer->setDuration(double(media->fullDurationInMilliseconds) / 1000.0);
    }
    m_offers.push_back(std::move(offer));
  }
}

EDStoreItemMetadataPtr EDStoreItemMetadata::initWithKSItem(const KSItemPtr &item) {
  return item ? std::make_shared<EDStoreItemMetadata>(*item) : nullptr;
}

EDStoreItemArtworkMetadataPtr EDStoreItemMetadata::bestArtworkForSize(CGSize size) const {
  auto images = imagesForSize(size);
  return images.empty() ? nullptr : images.back();
}

std::vector<EDStoreItemArtworkMetadataPtr> EDStoreItemMetadata::imagesForSize(CGSize size) const {
  auto images = imagesForSizeScale(size, float(UIScreen::mainScreen()->scale()));
  if (images.empty()) images = imagesForSizeScale(size, 0);
  // Each step of imagesForSizeScale answers an artwork at most once.
  std::stable_sort(images.begin(), images.end(),
                   [](const auto &a, const auto &b) { return a->size().width < b->size().width; });
  return images;
}

std::vector<EDStoreItemArtworkMetadataPtr> EDStoreItemMetadata::imagesForSizeScale(CGSize size, float scale) const {
  std::vector<EDStoreItemArtworkMetadataPtr> matching;
  for (const auto &artwork : m_artworks)
    if (scaleMatches(artwork->scale(), scale)) matching.push_back(artwork);

  std::vector<EDStoreItemArtworkMetadataPtr> found;
  for (const auto &artwork : matching)
    if (artwork->size().width == size.width && artwork->size().height == size.height) found.push_back(artwork);
  if (!found.empty()) return found;

  for (const auto &artwork : matching)
    if (sameShape(size, artwork->size())) found.push_back(artwork);
  if (!found.empty()) return found;

  const double wanted = aspectRatio(size.width, size.height);
  EDStoreItemArtworkMetadataPtr closest;
  double distance = std::numeric_limits<double>::infinity();
  for (const auto &artwork : matching) {
    const double d = std::fabs(aspectRatio(artwork->size().width, artwork->size().height) - wanted);
    if (d < distance) distance = d, closest = artwork;
  }
  if (closest) found.push_back(closest);
  return found;
}

#pragma once
// Store items as the item lookup, personalisation and software updates answer them: read-only
// views of the catalogue's item record. The record (JSON):
//   {"id": "101", "kind": "app", "name": "…", "artistName": "…", "bundleId": "…", "version": "…",
//    "releaseDate": "2014-03-02T12:00:00Z", "studio-name": "…", "version-external-identifier": 7,
//    "fileSize": 2048,
//    "artwork": [{"url": "https://…", "width": 100, "height": 100, "scale": 2}],
//    "offers": [{"offerId": "buy", "action": "Buy", "buy-params": "id=101", "action-params": "…",
//                "priceFormatted": "$0.99", "price": 0.99, "oneTap": false,
//                "media": {"size": 2048, "durationMs": 61000}}]}
// Every member is optional. The catalogue's URLs are not trusted: any that is not http or https
// is dropped from the item (an artwork without a usable URL is dropped whole).

#include "Foundation/NSURL.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class KSItem;
using KSItemPtr = std::shared_ptr<const KSItem>;
class KSItemOffer;
using KSItemOfferPtr = std::shared_ptr<const KSItemOffer>;

// The offer identifier of an update of an installed application.
inline const QString KSItemOfferIdentifierSoftwareUpdate = QStringLiteral("update");

// A number, or a text of decimal digits, as a store item identifier; 0 for anything else.
quint64 KSGetItemIdentifierFromValue(const QVariant &value);

struct KSItemImage {
  double imageScale = 1.0;
  int width = 0;
  int height = 0;
  NSURL URL;
};

class KSItemImageCollection {
public:
  explicit KSItemImageCollection(std::vector<KSItemImage> images = {}) : m_images(std::move(images)) {}
  const std::vector<KSItemImage> &itemImages() const { return m_images; }

private:
  std::vector<KSItemImage> m_images;
};

struct KSItemOfferMedia {
  quint64 mediaFileSize = 0;
  // -1: the store gives none.
  qint64 fullDurationInMilliseconds = -1;
};

class KSItemOffer {
public:
  explicit KSItemOffer(QVariantMap offer);

  QString offerIdentifier() const;
  QString actionDisplayName() const;
  // The buy parameters of systems before 8.0 ("buyParams", else "buy-params").
  QString buyParameters() const;
  QString priceDisplay() const;
  bool isOneTapOffer() const;
  std::optional<KSItemOfferMedia> offerMedia() const;
  // A member of the offer's record ("action-params", "buy-params", …); invalid when absent or null.
  QVariant valueForProperty(const QString &property) const;
  const QVariantMap &rawOfferDictionary() const { return m_offer; }

private:
  QVariantMap m_offer;
};

class KSItem {
public:
  // The record as the catalogue answered it; URLs that are not http(s) are dropped here.
  explicit KSItem(const QVariantMap &record);

  // The record's "id" as given (text or number); see KSGetItemIdentifierFromValue.
  QVariant CorvaneStoreIdentifier() const;
  QString artistName() const;
  QString bundleIdentifier() const;
  QString bundleVersion() const;
  QString itemKind() const;
  QString itemTitle() const;
  // Invalid when absent or unparsable.
  QDateTime releaseDate() const;
  const QVariantMap &rawItemDictionary() const { return m_record; }
  const KSItemImageCollection &imageCollection() const { return m_images; }
  const std::vector<KSItemOfferPtr> &allItemOffers() const { return m_offers; }
  // A member of the record ("version-external-identifier", …); invalid when absent or null.
  QVariant valueForProperty(const QString &property) const;

private:
  QVariantMap m_record;
  KSItemImageCollection m_images;
  std::vector<KSItemOfferPtr> m_offers;
};

namespace platform {
// The record with every catalogue URL that is not http(s) removed: the item's own URL members
// ("productUrl", "shortUrl", "tellAFriendMessageContentsUrl", "url", "downloadURL") and artworks
// whose "url" is not one (dropped whole). Logs each drop once per record.
QVariantMap withTrustedCatalogueURLs(const QVariantMap &record);
} // namespace platform

#pragma once
// Plain value records of store items (identifiers, names, dates, pictures and offers) as the item
// lookup, personalisation and software updates answer them; the client keeps and compares these
// instead of the store's own item objects.

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSDate.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class KSItem;
using KSItemPtr = std::shared_ptr<const KSItem>;

// One picture of a store item.
class EDStoreItemArtworkMetadata {
public:
  // The screen scale the picture is made for (1.0, 2.0 ...).
  float scale() const { return m_scale; }
  void setScale(float scale) { m_scale = scale; }
  // In points.
  CGSize size() const { return m_size; }
  void setSize(CGSize size) { m_size = size; }
  // The absolute URL text.
  const QString &url() const { return m_url; }
  void setUrl(QString url) { m_url = std::move(url); }

private:
  float m_scale = 0;
  CGSize m_size;
  QString m_url;
};
using EDStoreItemArtworkMetadataPtr = std::shared_ptr<const EDStoreItemArtworkMetadata>;

// One way to buy, download or update a store item. Shared offers are not changed: whoever
// changes one works on a copy (the copy constructor is the record's copy).
class EDStoreItemOfferMetadata {
public:
  // The store's label of the action (the word on a buy button).
  const QString &buyActionText() const { return m_buyActionText; }
  void setBuyActionText(QString text) { m_buyActionText = std::move(text); }
  // What a purchase of this offer sends to the store; opaque. Null when there is none.
  const QString &buyParameters() const { return m_buyParameters; }
  void setBuyParameters(QString parameters) { m_buyParameters = std::move(parameters); }
  // Seconds; 0 when the store gives none.
  double duration() const { return m_duration; }
  void setDuration(double seconds) { m_duration = seconds; }
  // Bytes; 0 when the store gives none.
  quint64 fileSize() const { return m_fileSize; }
  void setFileSize(quint64 bytes) { m_fileSize = bytes; }
  // The offer updates an item the user already has.
  bool isUpdate() const { return m_isUpdate; }
  void setIsUpdate(bool update) { m_isUpdate = update; }
  // The update was confirmed for an installed application or a downloaded book of this device.
  bool validUpdate() const { return m_validUpdate; }
  void setValidUpdate(bool valid) { m_validUpdate = valid; }
  // The purchase may start without a price confirmation.
  bool oneTapBuy() const { return m_oneTapBuy; }
  void setOneTapBuy(bool oneTap) { m_oneTapBuy = oneTap; }
  // The price as the store shows it, or the localised update label.
  const QString &priceString() const { return m_priceString; }
  void setPriceString(QString price) { m_priceString = std::move(price); }
  // The store's external identifier of the item's current version (update offers); 0 for none.
  quint64 internalVersion() const { return m_internalVersion; }
  void setInternalVersion(quint64 version) { m_internalVersion = version; }

  // An update, marked valid, with buy parameters.
  bool isValidUpdate() const;
  QString description() const;

private:
  QString m_buyActionText;
  QString m_buyParameters;
  double m_duration = 0;
  quint64 m_fileSize = 0;
  bool m_isUpdate = false;
  bool m_validUpdate = false;
  bool m_oneTapBuy = false;
  QString m_priceString;
  quint64 m_internalVersion = 0;
};
using EDStoreItemOfferMetadataPtr = std::shared_ptr<const EDStoreItemOfferMetadata>;

class EDStoreItemMetadata;
using EDStoreItemMetadataPtr = std::shared_ptr<const EDStoreItemMetadata>;

class EDStoreItemMetadata {
public:
  EDStoreItemMetadata() = default; // the empty record
  explicit EDStoreItemMetadata(const KSItem &item);
  // The record of a store item; nil for none.
  static EDStoreItemMetadataPtr initWithKSItem(const KSItemPtr &item);

  quint64 tarvidID() const { return m_tarvidID; }
  const QString &artistName() const { return m_artistName; }
  const QString &bundleID() const { return m_bundleID; }
  const QString &bundleVersion() const { return m_bundleVersion; }
  // The store's item kind.
  const QString &kind() const { return m_kind; }
  // The item's title.
  const QString &name() const { return m_name; }
  const QString &studioName() const { return m_studioName; }
  const std::optional<NSDate> &releaseDate() const { return m_releaseDate; }
  // In the store's order; empty when the item has none.
  const std::vector<EDStoreItemArtworkMetadataPtr> &artworks() const { return m_artworks; }
  const std::vector<EDStoreItemOfferMetadataPtr> &offers() const { return m_offers; }

  bool hasMultipleOffers() const { return m_offers.size() > 1; }
  // The widest picture of imagesForSize; nil when there is none.
  EDStoreItemArtworkMetadataPtr bestArtworkForSize(CGSize size) const;
  // The pictures for the size at the main screen's scale, else at any scale; by ascending width.
  std::vector<EDStoreItemArtworkMetadataPtr> imagesForSize(CGSize size) const;
  // Exact size, else the same shape, else the one closest shape; a scale below 0.001 is any.
  std::vector<EDStoreItemArtworkMetadataPtr> imagesForSizeScale(CGSize size, float scale) const;

private:
  quint64 m_tarvidID = 0;
  QString m_artistName;
  QString m_bundleID;
  QString m_bundleVersion;
  QString m_kind;
  QString m_name;
  QString m_studioName;
  std::optional<NSDate> m_releaseDate;
  std::vector<EDStoreItemArtworkMetadataPtr> m_artworks;
  std::vector<EDStoreItemOfferMetadataPtr> m_offers;
};

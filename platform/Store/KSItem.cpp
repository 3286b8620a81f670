#include "Store/KSItem.h"

quint64 KSGetItemIdentifierFromValue(const QVariant &) { return 0; }

KSItemOffer::KSItemOffer(QVariantMap offer) : m_offer(std::move(offer)) {}
QString KSItemOffer::offerIdentifier() const { return {}; }
QString KSItemOffer::actionDisplayName() const { return {}; }
QString KSItemOffer::buyParameters() const { return {}; }
QString KSItemOffer::priceDisplay() const { return {}; }
bool KSItemOffer::isOneTapOffer() const { return false; }
std::optional<KSItemOfferMedia> KSItemOffer::offerMedia() const { return std::nullopt; }
QVariant KSItemOffer::valueForProperty(const QString &) const { return {}; }

KSItem::KSItem(const QVariantMap &record) : m_record(record) {}
QVariant KSItem::CorvaneStoreIdentifier() const { return {}; }
QString KSItem::artistName() const { return {}; }
QString KSItem::bundleIdentifier() const { return {}; }
QString KSItem::bundleVersion() const { return {}; }
QString KSItem::itemKind() const { return {}; }
QString KSItem::itemTitle() const { return {}; }
QDateTime KSItem::releaseDate() const { return {}; }
QVariant KSItem::valueForProperty(const QString &) const { return {}; }

namespace platform {
QVariantMap withTrustedCatalogueURLs(const QVariantMap &) { return {}; }
} // namespace platform

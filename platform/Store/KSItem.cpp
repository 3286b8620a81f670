#include "Store/KSItem.h"

#include "Foundation/NSLog.h"

#include <QUrl>

#include <cmath>

namespace {

// Present and not the JSON null.
bool isPresent(const QVariant &value) { return value.isValid() && !value.isNull(); }

QVariant member(const QVariantMap &map, const QString &key) {
  const QVariant value = map.value(key);
  return isPresent(value) ? value : QVariant();
}

QString text(const QVariantMap &map, const QString &key) {
  const QVariant value = member(map, key);
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool isTrustedURL(const QVariant &value) {
  if (value.typeId() != QMetaType::QString) return false;
  const QUrl url(value.toString(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

const QStringList &urlMembers() {
  static const QStringList keys{QStringLiteral("productUrl"), QStringLiteral("shortUrl"),
                                QStringLiteral("tellAFriendMessageContentsUrl"), QStringLiteral("url"),
                                QStringLiteral("downloadURL")};
  return keys;
}

} // namespace

quint64 KSGetItemIdentifierFromValue(const QVariant &value) {
  switch (value.typeId()) {
  case QMetaType::QString: {
    const QString s = value.toString();
    if (s.isEmpty() || s.size() > 20) return 0;
    for (const QChar c : s)
      if (c < u'0' || c > u'9') return 0;
    bool ok = false;
    const quint64 id = s.toULongLong(&ok);
    return ok ? id : 0;
  }
  case QMetaType::Int:
  case QMetaType::Long:
  case QMetaType::LongLong:
  case QMetaType::Short: return value.toLongLong() > 0 ? quint64(value.toLongLong()) : 0;
  case QMetaType::UInt:
  case QMetaType::ULong:
  case QMetaType::ULongLong:
  case QMetaType::UShort: return value.toULongLong();
  case QMetaType::Double:
  case QMetaType::Float: {
    const double d = value.toDouble();
    // Whole numbers that a double holds exactly.
    if (!std::isfinite(d) || d < 1 || d > 9007199254740992.0 || d != std::floor(d)) return 0;
    return quint64(d);
  }
  default: return 0;
  }
}

KSItemOffer::KSItemOffer(QVariantMap offer) : m_offer(std::move(offer)) {}

QString KSItemOffer::offerIdentifier() const { return text(m_offer, QStringLiteral("offerId")); }
QString KSItemOffer::actionDisplayName() const { return text(m_offer, QStringLiteral("action")); }

QString KSItemOffer::buyParameters() const {
  const QString older = text(m_offer, QStringLiteral("buyParams"));
  return older.isNull() ? text(m_offer, QStringLiteral("buy-params")) : older;
}

QString KSItemOffer::priceDisplay() const { return text(m_offer, QStringLiteral("priceFormatted")); }
bool KSItemOffer::isOneTapOffer() const { return member(m_offer, QStringLiteral("oneTap")).toBool(); }

std::optional<KSItemOfferMedia> KSItemOffer::offerMedia() const {
  const QVariant media = member(m_offer, QStringLiteral("media"));
  if (media.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = media.toMap();
  KSItemOfferMedia out;
  out.mediaFileSize = KSGetItemIdentifierFromValue(member(map, QStringLiteral("size")));
  const QVariant duration = member(map, QStringLiteral("durationMs"));
  bool ok = false;
  const double ms = duration.typeId() == QMetaType::QString ? 0 : duration.toDouble(&ok);
  out.fullDurationInMilliseconds = ok && std::isfinite(ms) && ms >= 0 && ms < 9.0e15 ? qint64(ms) : -1;
  return out;
}

QVariant KSItemOffer::valueForProperty(const QString &property) const { return member(m_offer, property); }

KSItem::KSItem(const QVariantMap &record) : m_record(platform::withTrustedCatalogueURLs(record)) {
  std::vector<KSItemImage> images;
  for (const QVariant &entry : m_record.value(QStringLiteral("artwork")).toList()) {
    const QVariantMap art = entry.toMap();
    KSItemImage image;
    const QVariant scale = member(art, QStringLiteral("scale"));
    image.imageScale = scale.isValid() ? scale.toDouble() : 1.0;
    image.width = member(art, QStringLiteral("width")).toInt();
    image.height = member(art, QStringLiteral("height")).toInt();
    image.URL = NSURL::URLWithString(art.value(QStringLiteral("url")).toString());
    images.push_back(std::move(image));
  }
  m_images = KSItemImageCollection(std::move(images));
  for (const QVariant &entry : m_record.value(QStringLiteral("offers")).toList())
    if (entry.typeId() == QMetaType::QVariantMap) m_offers.push_back(std::make_shared<KSItemOffer>(entry.toMap()));
}

QVariant KSItem::CorvaneStoreIdentifier() const { return member(m_record, QStringLiteral("id")); }
QString KSItem::artistName() const { return text(m_record, QStringLiteral("artistName")); }
QString KSItem::bundleIdentifier() const { return text(m_record, QStringLiteral("bundleId")); }
QString KSItem::bundleVersion() const { return text(m_record, QStringLiteral("version")); }
QString KSItem::itemKind() const { return text(m_record, QStringLiteral("kind")); }
QString KSItem::itemTitle() const { return text(m_record, QStringLiteral("name")); }

QDateTime KSItem::releaseDate() const {
  const QDateTime date = QDateTime::fromString(text(m_record, QStringLiteral("releaseDate")), Qt::ISODateWithMs);
  return date.isValid() ? date : QDateTime();
}

QVariant KSItem::valueForProperty(const QString &property) const { return member(m_record, property); }

namespace platform {

QVariantMap withTrustedCatalogueURLs(const QVariantMap &record) {
  QVariantMap out = record;
  QStringList dropped;
  for (const QString &key : urlMembers()) {
    const auto it = out.find(key);
    if (it == out.end() || !isPresent(*it) || isTrustedURL(*it)) continue;
    dropped << key;
    out.erase(it);
  }
  const auto artwork = out.find(QStringLiteral("artwork"));
  if (artwork != out.end()) {
    QVariantList kept;
    for (const QVariant &entry : artwork->toList()) {
      if (entry.typeId() == QMetaType::QVariantMap && isTrustedURL(entry.toMap().value(QStringLiteral("url"))))
        kept << entry;
      else
        dropped << QStringLiteral("artwork");
    }
    *artwork = kept;
  }
  if (!dropped.isEmpty())
    NSLog(QStringLiteral("Store catalogue: item %@ had URLs that are not http(s), dropped: %@"),
          record.value(QStringLiteral("id")).toString(), dropped.join(QStringLiteral(", ")));
  return out;
}

} // namespace platform

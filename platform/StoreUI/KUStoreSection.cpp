#include "StoreUI/KUStoreSection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

std::vector<KUStoreSectionPtr> KUStoreSection::sectionsFromDocument(const QByteArray &document, QString *error) {
  std::vector<KUStoreSectionPtr> sections;
  QJsonParseError parseError{};
  const QJsonDocument json = QJsonDocument::fromJson(document, &parseError);
  if (!json.isObject() || !json.object().value(QStringLiteral("sections")).isArray()) {
    if (error) *error = QStringLiteral("not a sections document");
    return sections;
  }
  for (const QJsonValue &value : json.object().value(QStringLiteral("sections")).toArray()) {
    if (int(sections.size()) == kMaximumSections) break;
    const QJsonObject entry = value.toObject();
    const QString identifier = entry.value(QStringLiteral("identifier")).toString().trimmed();
    if (identifier.isEmpty()) continue;
    NSURL url;
    const QString urlText = entry.value(QStringLiteral("url")).toString().trimmed();
    if (!urlText.isEmpty()) {
      url = NSURL::URLWithString(urlText);
      const QString scheme = url.isNil() ? QString() : url.scheme().toLower();
      if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) continue;
    }
    sections.push_back(std::make_shared<const KUStoreSection>(
        identifier, entry.value(QStringLiteral("title")).toString().trimmed(),
        NSInteger(entry.value(QStringLiteral("type")).toDouble()), url));
  }
  return sections;
}

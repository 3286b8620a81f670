#include "StoreFixtureCatalogue.h"

#include "LoopbackHTTPServer.h"

namespace lumora::test {

namespace {

// A whole number that fits; JSON gives numbers as doubles or integers.
std::optional<long long> wholeNumber(const QVariant &value) {
  if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::Bool) return std::nullopt;
  bool ok = false;
  const double d = value.toDouble(&ok);
  if (!ok || d != double(static_cast<long long>(d)) || d < 0 || d > 9.0e15) return std::nullopt;
  return static_cast<long long>(d);
}

} // namespace

std::optional<StoreFixtureCatalogue::Contents> StoreFixtureCatalogue::parse(const QVariantMap &store, QString *error) {
  Contents contents;
  auto wrong = [&](const QString &what) {
    fail(error, what);
    return std::nullopt;
  };
  for (auto it = store.begin(); it != store.end(); ++it) {
    if (it.key() == QLatin1String("items")) {
      if (it->typeId() != QMetaType::QVariantList) return wrong(QStringLiteral("\"items\" is not an array"));
      for (const QVariant &entry : it->toList()) {
        if (entry.typeId() != QMetaType::QVariantMap) return wrong(QStringLiteral("an item is not an object"));
        const QVariantMap map = entry.toMap();
        const auto id = wholeNumber(map.value(QStringLiteral("id")));
        if (!id || *id == 0) return wrong(QStringLiteral("an item has no id of a positive number"));
        StoreFixtureItem item;
        item.id = std::uint64_t(*id);
        for (auto field = map.begin(); field != map.end(); ++field) {
          const QString &key = field.key();
          const bool isText = field->typeId() == QMetaType::QString;
          if (key == QLatin1String("id")) continue;
          if (key == QLatin1String("fileSize")) {
            const auto size = wholeNumber(*field);
            if (!size) return wrong(QStringLiteral("item %1 has a \"fileSize\" that is no size").arg(item.id));
            item.fileSize = *size;
          } else if (key == QLatin1String("purchased") && field->typeId() == QMetaType::Bool) {
            item.purchased = field->toBool();
          } else if (key == QLatin1String("kind") && isText) {
            item.kind = field->toString();
          } else if (key == QLatin1String("name") && isText) {
            item.name = field->toString();
          } else if (key == QLatin1String("version") && isText) {
            item.version = field->toString();
          } else if (key == QLatin1String("updateVersion") && isText) {
            item.updateVersion = field->toString();
          } else if (key == QLatin1String("record") && field->typeId() == QMetaType::QVariantMap) {
            item.record = field->toMap();
          } else {
            return wrong(QStringLiteral("item %1 has an unknown or mistyped \"%2\"").arg(item.id).arg(key));
          }
        }
        if (!contents.items.emplace(item.id, item).second)
          return wrong(QStringLiteral("item %1 is there twice").arg(item.id));
      }
    } else if (it.key() == QLatin1String("pages")) {
      if (it->typeId() != QMetaType::QVariantMap) return wrong(QStringLiteral("\"pages\" is not an object"));
      const QVariantMap pages = it->toMap();
      for (auto page = pages.begin(); page != pages.end(); ++page) {
        if (page->typeId() != QMetaType::QVariantMap || page.key().isEmpty() || page.key().contains(u'/'))
          return wrong(QStringLiteral("page \"%1\" is no object under a section name").arg(page.key()));
        contents.pages.emplace(page.key(), page->toMap());
      }
    } else {
      return wrong(QStringLiteral("\"%1\" is not a member of a store").arg(it.key()));
    }
  }
  return contents;
}

void StoreFixtureCatalogue::addItem(const StoreFixtureItem &item) {
  std::lock_guard lock(m_mutex);
  m_contents.items[item.id] = item;
}

void StoreFixtureCatalogue::setPage(const QString &section, const QVariantMap &document) {
  std::lock_guard lock(m_mutex);
  m_contents.pages[section] = document;
}

void StoreFixtureCatalogue::replace(Contents contents) {
  std::lock_guard lock(m_mutex);
  m_contents = std::move(contents);
}

std::optional<StoreFixtureItem> StoreFixtureCatalogue::item(std::uint64_t id) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_contents.items.find(id);
  if (it == m_contents.items.end()) return std::nullopt;
  return it->second;
}

std::vector<StoreFixtureItem> StoreFixtureCatalogue::items() const {
  std::lock_guard lock(m_mutex);
  std::vector<StoreFixtureItem> all;
  for (const auto &[id, item] : m_contents.items)
    all.push_back(item);
  return all;
}

std::optional<QVariantMap> StoreFixtureCatalogue::page(const QString &section) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_contents.pages.find(section);
  if (it == m_contents.pages.end()) return std::nullopt;
  return it->second;
}

QVariantMap StoreFixtureCatalogue::toVariantMap() const {
  std::lock_guard lock(m_mutex);
  QVariantList items;
  for (const auto &[id, item] : m_contents.items) {
    QVariantMap map{{QStringLiteral("id"), qulonglong(id)}};
    if (!item.kind.isEmpty()) map.insert(QStringLiteral("kind"), item.kind);
    if (!item.name.isEmpty()) map.insert(QStringLiteral("name"), item.name);
    if (!item.version.isEmpty()) map.insert(QStringLiteral("version"), item.version);
    if (item.fileSize) map.insert(QStringLiteral("fileSize"), item.fileSize);
    if (item.purchased) map.insert(QStringLiteral("purchased"), true);
    if (!item.updateVersion.isEmpty()) map.insert(QStringLiteral("updateVersion"), item.updateVersion);
    if (!item.record.isEmpty()) map.insert(QStringLiteral("record"), item.record);
    items.append(map);
  }
  QVariantMap pages;
  for (const auto &[section, page] : m_contents.pages)
    pages.insert(section, page);
  QVariantMap out;
  if (!items.isEmpty()) out.insert(QStringLiteral("items"), items);
  if (!pages.isEmpty()) out.insert(QStringLiteral("pages"), pages);
  return out;
}

} // namespace lumora::test

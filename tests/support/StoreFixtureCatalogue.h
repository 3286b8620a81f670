#pragma once
// The store catalogue behind the fixture's lookup, personalize, buy, software-updates and pages
// endpoints. The server's thread reads it, tests change it, and a scenario fills it from its
// "store" member:
//   "store": {"items": [{"id": 101, "kind": "course", "name": "…", "version": "1.0",
//                        "fileSize": 2048, "purchased": true, "updateVersion": "1.1",
//                        "record": {"bundleId": "…", "offers": […]}}, …],
//             "pages": {"featured": {page document}, …}}
// where every item member but "id" is optional and an unknown one is an error.

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace lumora::test {

struct StoreFixtureItem {
  std::uint64_t id = 0;
  QString kind; // "course", "app", "book", ...
  QString name;
  QString version;
  long long fileSize = 0;
  bool purchased = false;
  QString updateVersion; // not empty: offered as an update to this version
  // Further members of the item's lookup record ("artistName", "bundleId", "artwork", "offers", …),
  // answered as given.
  QVariantMap record{};
};

class StoreFixtureCatalogue {
public:
  struct Contents {
    std::map<std::uint64_t, StoreFixtureItem> items;
    std::map<QString, QVariantMap> pages;
  };
  // The contents of a scenario's "store" member; none, with `error` saying why, when it is wrong.
  [[nodiscard]] static std::optional<Contents> parse(const QVariantMap &store, QString *error);

  void addItem(const StoreFixtureItem &item);
  void setPage(const QString &section, const QVariantMap &document);
  void replace(Contents contents);
  std::optional<StoreFixtureItem> item(std::uint64_t id) const;
  std::vector<StoreFixtureItem> items() const;
  std::optional<QVariantMap> page(const QString &section) const;
  // The "store" member that parses into these contents; empty for an empty catalogue.
  QVariantMap toVariantMap() const;

private:
  mutable std::mutex m_mutex;
  Contents m_contents;
};

} // namespace lumora::test

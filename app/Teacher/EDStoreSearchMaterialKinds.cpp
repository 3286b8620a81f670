#include "EDStoreSearchMaterialKinds.h"

#include "Foundation/NSLocalizedString.h"

#include <array>
#include <utility>

namespace EDStoreSearchKinds {
namespace {

// A course podcast episode lists under "Lumora": the filter whose kinds take it in.
constexpr std::array<Kind, 11> kKinds{{
    {"song", "Songs", "Music", "audio", false, false},
    {"LumoraPodcastEpisode", "Collection Materials", "Lumora", "audio", false, true},
    {"podcastEpisode", "Podcasts", "Podcasts", "audio", false, true},
    {"ebook", "Books", "Books", "book", true, false},
    {"audiobook", "Audiobooks", nullptr, "book", true, false},
    {"tvEpisode", "TV Episodes", "TV Shows", "video", false, false},
    {"musicVideo", "Music Videos", "Music", "video", false, false},
    {"movie", "Movies", "Movies", "video", true, false},
    {"software", "iPhone Apps", "Wareloft", "app", true, false},
    {"iPadSoftware", "iPad Apps", "Wareloft", "app", true, false},
    {"LumoraMaterial", "Course Materials", "Lumora", "document", false, false},
}};

const std::array<std::pair<const char *, QStringList>, 8> &filters() {
  static const std::array<std::pair<const char *, QStringList>, 8> table{{
      {"All",
       {QStringLiteral("LumoraMaterial"), QStringLiteral("LumoraPodcastEpisode"), QStringLiteral("iPadSoftware"),
        QStringLiteral("software"), QStringLiteral("ebook"), QStringLiteral("podcastEpisode"), QStringLiteral("song"),
        QStringLiteral("musicVideo"), QStringLiteral("tvEpisode"), QStringLiteral("movie")}},
      {"Wareloft", {QStringLiteral("software"), QStringLiteral("iPadSoftware")}},
      {"Music", {QStringLiteral("song"), QStringLiteral("musicVideo")}},
      {"Lumora", {QStringLiteral("LumoraPodcastEpisode"), QStringLiteral("LumoraMaterial")}},
      {"Movies", {QStringLiteral("movie")}},
      {"TV Shows", {QStringLiteral("tvEpisode")}},
      {"Podcasts", {QStringLiteral("podcastEpisode")}},
      {"Books", {QStringLiteral("ebook")}},
  }};
  return table;
}

QString localized(const char *key) { return key ? NSLocalizedString(QString::fromUtf8(key)) : QString(); }

} // namespace

const Kind *kind(const QString &name) {
  for (const Kind &k : kKinds)
    if (name == QLatin1String(k.name)) return &k;
  return nullptr;
}

QString sectionTitle(const QString &name) {
  const Kind *k = kind(name);
  return k ? localized(k->sectionTitle) : QString();
}

QString filterTitle(const QString &name) {
  const Kind *k = kind(name);
  return k ? localized(k->filterTitle) : QString();
}

QStringList kindsForFilter(const QString &title) {
  // The bar shows the localized titles, so those are what a choice is matched against.
  for (const auto &[key, kinds] : filters())
    if (title == localized(key)) return kinds;
  return {};
}

QString allTitle() { return localized("All"); }

} // namespace EDStoreSearchKinds

// The store search's model: the kinds' titles, filters and flags, the filter bar's titles, the
// hits' price and rating reads, and the star strips drawn from the star pictures.

#include "Controllers/Teacher/Import/EDStoreRatingStars.h"
#include "Teacher/EDStoreSearchMaterialResults.h"

#include "LumoraTest.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using lumora::test::LumoraTest;

class EDStoreSearchResultsTest : public LumoraTest {};

EDStoreSearchMaterialPtr group(const char *kind, int hits, int total = -1) {
  auto g = std::make_shared<EDStoreSearchMaterial>();
  g->setName(QString::fromLatin1(kind));
  g->setTotalCount(total < 0 ? hits : total);
  QVariantList results;
  for (int i = 0; i < hits; ++i) {
    auto hit = std::make_shared<EDStoreSearchMaterialMetadata>();
    hit->setMaterialType(g->name());
    hit->setTarvidID(qulonglong(1000 + i));
    results.append(LMRModelObject::wrap(hit));
  }
  g->setResults(results);
  return g;
}

QStringList kinds(const QList<EDStoreSearchMaterialPtr> &groups) {
  QStringList names;
  for (const auto &g : groups)
    names.append(g->name());
  return names;
}

// Every kind of the store: its section title, media type, and which row extras it shows.
TEST_F(EDStoreSearchResultsTest, KindsGiveTitlesMediaTypesAndRowExtras) {
  struct Case {
    const char *kind, *section, *media;
    bool ratings, collection, lumora, software;
  } cases[] = {
      {"song", "Songs", "audio", false, false, false, false},
      {"LumoraPodcastEpisode", "Collection Materials", "audio", false, true, true, false},
      {"podcastEpisode", "Podcasts", "audio", false, true, false, false},
      {"ebook", "Books", "book", true, false, false, false},
      {"audiobook", "Audiobooks", "book", true, false, false, false},
      {"tvEpisode", "TV Episodes", "video", false, false, false, false},
      {"musicVideo", "Music Videos", "video", false, false, false, false},
      {"movie", "Movies", "video", true, false, false, false},
      {"software", "iPhone Apps", "app", true, false, false, true},
      {"iPadSoftware", "iPad Apps", "app", true, false, false, true},
      {"LumoraMaterial", "Course Materials", "document", false, false, true, false},
      {"hologram", "", "hologram", false, false, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind);
    const auto g = group(c.kind, 1);
    const auto hit = g->hits().first();
    EXPECT_EQ(g->pillTitle(), QLatin1String(c.section));
    EXPECT_EQ(g->isLumoraContent(), c.lumora);
    EXPECT_EQ(hit->mediaType(), QLatin1String(c.media));
    EXPECT_EQ(hit->containsStoreRatings(), c.ratings);
    EXPECT_EQ(hit->containsCollectionName(), c.collection);
    EXPECT_EQ(hit->isSoftware(), c.software);
  }
}

// The bar's titles come from groups with hits, in answer order, each once; a filter selects its
// kinds in answer order (an empty group included), "All" never an audiobook, an unknown title
// nothing; a course podcast episode is listed under the filter it names.
TEST_F(EDStoreSearchResultsTest, FilterTitlesAndSelections) {
  auto results = std::make_shared<EDStoreSearchMaterialResults>();
  EXPECT_FALSE(results->hasGroupList());
  results->setBubbles(QList<EDStoreSearchMaterialPtr>{group("song", 2), group("musicVideo", 1), group("ebook", 0),
                                                      group("movie", 3), group("audiobook", 2), group("hologram", 1)});
  EXPECT_TRUE(results->hasGroupList());
  EXPECT_EQ(results->allPillTitles(), (QStringList{"All", "Music", "Movies"}));
  EXPECT_EQ(kinds(results->resultsForType("Music")), (QStringList{"song", "musicVideo"}));
  EXPECT_EQ(kinds(results->resultsForType("All")), (QStringList{"song", "musicVideo", "ebook", "movie"}));
  EXPECT_TRUE(results->resultsForType("Audiobooks").isEmpty());
  EXPECT_TRUE(results->resultsForType("Nothing").isEmpty());

  results->setBubbles(QList<EDStoreSearchMaterialPtr>{group("LumoraPodcastEpisode", 1), group("podcastEpisode", 1),
                                                      group("software", 1), group("iPadSoftware", 1)});
  const QStringList titles = results->allPillTitles();
  EXPECT_EQ(titles, (QStringList{"All", "Lumora", "Podcasts", "Wareloft"}));
  EXPECT_EQ(kinds(results->resultsForType("Lumora")), QStringList{"LumoraPodcastEpisode"});
  EXPECT_EQ(kinds(results->resultsForType("Podcasts")), QStringList{"podcastEpisode"});
  EXPECT_EQ(kinds(results->resultsForType("Wareloft")), (QStringList{"software", "iPadSoftware"}));
  for (const QString &title : titles)
    EXPECT_FALSE(results->resultsForType(title).isEmpty()) << title.toStdString();
}

// Price and rating reads: no offer is free, current ratings win when above 0, numeric text reads
// as a number, an empty collection name reads empty.
TEST_F(EDStoreSearchResultsTest, PricesRatingsAndCollectionNames) {
  struct Case {
    QVariant price;
    bool free;
  } prices[] = {{0.0, true}, {QVariant(), false}, {0.99, false}, {-1.0, true}};
  for (const auto &c : prices) {
    EDStoreSearchMaterialMetadata hit;
    hit.setPrice(c.price);
    EXPECT_EQ(hit.isFree(), c.free) << c.price.toString().toStdString();
  }

  struct Rating {
    QVariant current, all;
    const char *currentCount, *allCount;
    float value;
    const char *count;
  } ratings[] = {
      {0, 4.5, "0", "120", 4.5f, "120"},
      {3, 4.5, "7", "120", 3.0f, "7"},
      {QStringLiteral("2.5"), 4, "9", "120", 2.5f, "9"},
      {QVariant(), QVariant(), nullptr, nullptr, 0.0f, ""},
  };
  for (const auto &r : ratings) {
    EDStoreSearchMaterialMetadata hit;
    hit.setValueForKey(QStringLiteral("currentRatingValue"), r.current);
    hit.setValueForKey(QStringLiteral("allRatingValue"), r.all);
    if (r.currentCount) hit.setCurrentRatingCountString(QString::fromLatin1(r.currentCount));
    if (r.allCount) hit.setAllRatingCountString(QString::fromLatin1(r.allCount));
    EXPECT_FLOAT_EQ(EDStoreSearchMaterialMetadata::floatValue(hit.formattedUserRatingValue()), r.value);
    EXPECT_EQ(hit.formattedUserRatingCount(), QLatin1String(r.count));
  }

  EDStoreSearchMaterialMetadata episode;
  EXPECT_TRUE(episode.formattedCollectionName().isEmpty());
  EXPECT_FALSE(episode.formattedCollectionName().isNull());
  episode.setCollectionName(QStringLiteral("Lectures"));
  EXPECT_EQ(episode.formattedCollectionName(), "Lectures");
  EXPECT_FALSE(episode.isAdded());
}

TEST_F(EDStoreSearchResultsTest, StarPictureNamesFollowTheProperties) {
  struct Case {
    int properties;
    const char *empty, *full, *half;
  } cases[] = {
      {0, "StarEmpty", "StarFull", "StarHalf"},
      {1, "SmallStarEmpty", "SmallStarFull", "SmallStarHalf"},
      {5, "LargeStarEmpty", "LargeStarFull", "LargeStarHalf"},
      {16, "StarEmptySelected", "StarFullSelected", "StarHalfSelected"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.properties);
    EXPECT_EQ(EDStoreRatingStars::imageNameForProperties(c.properties, "Empty"), QLatin1String(c.empty));
    EXPECT_EQ(EDStoreRatingStars::imageNameForProperties(c.properties, "Full"), QLatin1String(c.full));
    EXPECT_EQ(EDStoreRatingStars::imageNameForProperties(c.properties, "Half"), QLatin1String(c.half));
    EXPECT_TRUE(EDStoreRatingStars(c.properties).emptyStarImage()) << "every named picture is in the bundle";
  }
}

// The strips, read back star by star: rounding to half stars (ties to even), one drawing per
// count, and a shared renderer per properties value.
TEST_F(EDStoreSearchResultsTest, StarStripsShowHalfStarsAndAreDrawnOnce) {
  const auto stars = EDStoreRatingStars::cacheWithProperties(EDStoreRatingStars::Small);
  EXPECT_EQ(stars, EDStoreRatingStars::cacheWithProperties(EDStoreRatingStars::Small));
  ASSERT_TRUE(stars->emptyStarImage());

  // How much of each fifth of the strip is painted, as E(mpty), H(alf) or F(ull).
  const auto read = [&](float rating) {
    const auto strip = stars->ratingStarsImageForRating(rating);
    QList<double> cover;
    if (!strip) return cover;
    const QImage pixels = strip->uprightImage().convertToFormat(QImage::Format_ARGB32);
    const int cell = pixels.width() / 5;
    for (int s = 0; s < 5; ++s) {
      double sum = 0;
      for (int y = 0; y < pixels.height(); ++y)
        for (int x = s * cell; x < (s + 1) * cell; ++x)
          sum += qAlpha(pixels.pixel(x, y));
      cover.append(sum);
    }
    return cover;
  };
  const auto classify = [&](float rating) {
    const auto empty = read(0.0f), full = read(1.0f), cover = read(rating);
    QString marks;
    if (empty.size() != 5 || cover.size() != 5) return marks;
    for (int s = 0; s < 5; ++s) {
      const double e = empty[0], f = full[0], c = cover[s];
      marks += std::abs(c - e) < (f - e) * 0.2 ? u'E' : std::abs(c - f) < (f - e) * 0.2 ? u'F' : u'H';
    }
    return marks;
  };
  struct Case {
    float rating;
    const char *marks;
    int halves;
  } cases[] = {{0.0f, "EEEEE", 0},  {0.05f, "EEEEE", 0}, {0.15f, "FEEEE", 2}, {0.25f, "FEEEE", 2},
               {0.7f, "FFFHE", 7},  {1.0f, "FFFFF", 10}, {0.8f, "FFFFE", 8}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rating);
    EXPECT_EQ(EDStoreRatingStars::halfStarsForRating(c.rating), c.halves);
    EXPECT_EQ(classify(c.rating), QLatin1String(c.marks));
  }
  EXPECT_EQ(stars->ratingStarsImageForRating(0.7f), stars->ratingStarsImageForRating(0.69f)) << "one drawing per count";
  EXPECT_LE(stars->cachedCount(), 11);
  EXPECT_EQ(EDStoreRatingStars::halfStarsForRating(3.0f), 10) << "never more than five stars";

  // The stars are orange.
  const QImage full = stars->ratingStarsImageForRating(1.0f)->uprightImage().convertToFormat(QImage::Format_ARGB32);
  const QRgb middle = full.pixel(full.width() / 10, full.height() / 2);
  EXPECT_GT(qRed(middle), 200);
  EXPECT_LT(qBlue(middle), 60);
}

} // namespace

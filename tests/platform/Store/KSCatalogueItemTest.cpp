#include "LumoraTest.h"

#include "Store/KSDevice.h"
#include "Store/KSItem.h"
#include "Store/KSStoreSettings.h"

#include <QJsonDocument>

#include <limits>

using namespace lumora::test;

namespace {

QVariantMap json(const char *text) { return QJsonDocument::fromJson(text).toVariant().toMap(); }

} // namespace

class KSCatalogueItemTest : public LumoraTest {};

TEST_F(KSCatalogueItemTest, ItemIdentifiersAreWholePositiveNumbersOrDecimalTexts) {
  const quint64 max = std::numeric_limits<quint64>::max();
  const struct {
    QVariant value;
    quint64 id;
  } cases[] = {
      {101, 101},
      {qulonglong(max), max},
      {101.0, 101},
      {QStringLiteral("101"), 101},
      {QStringLiteral("0101"), 101},
      {QStringLiteral("18446744073709551615"), max},
      {QStringLiteral("18446744073709551616"), 0}, // past 64 bits
      {QStringLiteral("-1"), 0},
      {QStringLiteral("+1"), 0},
      {QStringLiteral(" 1"), 0},
      {QStringLiteral("1.5"), 0},
      {QStringLiteral("1e3"), 0},
      {QString(), 0},
      {-3, 0},
      {0, 0},
      {1.5, 0},
      {std::numeric_limits<double>::infinity(), 0},
      {true, 0},
      {QVariant(), 0},
      {QVariant::fromValue(nullptr), 0},
      {QVariantList{101}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value.toString().toStdString() + " of " + (c.value.isValid() ? c.value.typeName() : "nothing"));
    EXPECT_EQ(KSGetItemIdentifierFromValue(c.value), c.id);
  }
}

TEST_F(KSCatalogueItemTest, AnItemReadsItsRecord) {
  const KSItem item(json(R"({"id":"202","kind":"app","name":"Atlas","artistName":"Maps Ltd","bundleId":"test.atlas",
      "version":"2.1","releaseDate":"2014-03-02T12:00:00.000Z","studio-name":"North","version-external-identifier":77,
      "artwork":[{"url":"https://img.test/a.png","width":100,"height":80,"scale":2},{"url":"http://img.test/b.png"}],
      "offers":[{"offerId":"buy","action":"Buy","buy-params":"id=202","action-params":"id=202&a=1",
                 "priceFormatted":"1,99","oneTap":false,"media":{"size":4096,"durationMs":61500}},
                {"offerId":"update","action":"Update","buyParams":"old=1","buy-params":"new=1","oneTap":true,
                 "media":{"size":10,"durationMs":-1}},
                {"action":null,"priceFormatted":null}]})"));
  EXPECT_EQ(KSGetItemIdentifierFromValue(item.CorvaneStoreIdentifier()), 202u);
  EXPECT_EQ(item.itemKind(), "app");
  EXPECT_EQ(item.itemTitle(), "Atlas");
  EXPECT_EQ(item.artistName(), "Maps Ltd");
  EXPECT_EQ(item.bundleIdentifier(), "test.atlas");
  EXPECT_EQ(item.bundleVersion(), "2.1");
  EXPECT_EQ(item.releaseDate(), QDateTime(QDate(2014, 3, 2), QTime(12, 0), Qt::UTC));
  EXPECT_EQ(item.rawItemDictionary().value("studio-name"), "North");
  EXPECT_EQ(item.valueForProperty("version-external-identifier").toULongLong(), 77u);

  const auto &images = item.imageCollection().itemImages();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].width, 100);
  EXPECT_EQ(images[0].height, 80);
  EXPECT_DOUBLE_EQ(images[0].imageScale, 2.0);
  EXPECT_EQ(images[0].URL.absoluteString(), "https://img.test/a.png");
  EXPECT_DOUBLE_EQ(images[1].imageScale, 1.0); // no scale given

  const auto &offers = item.allItemOffers();
  ASSERT_EQ(offers.size(), 3u);
  EXPECT_EQ(offers[0]->offerIdentifier(), "buy");
  EXPECT_EQ(offers[0]->actionDisplayName(), "Buy");
  EXPECT_EQ(offers[0]->buyParameters(), "id=202");
  EXPECT_EQ(offers[0]->valueForProperty("action-params"), "id=202&a=1");
  EXPECT_EQ(offers[0]->priceDisplay(), "1,99");
  EXPECT_FALSE(offers[0]->isOneTapOffer());
  ASSERT_TRUE(offers[0]->offerMedia());
  EXPECT_EQ(offers[0]->offerMedia()->mediaFileSize, 4096u);
  EXPECT_EQ(offers[0]->offerMedia()->fullDurationInMilliseconds, 61500);

  EXPECT_EQ(offers[1]->offerIdentifier(), KSItemOfferIdentifierSoftwareUpdate);
  EXPECT_EQ(offers[1]->buyParameters(), "old=1"); // the older systems' member first
  EXPECT_TRUE(offers[1]->isOneTapOffer());
  EXPECT_EQ(offers[1]->offerMedia()->fullDurationInMilliseconds, -1);

  // JSON nulls count as absent.
  EXPECT_TRUE(offers[2]->actionDisplayName().isNull());
  EXPECT_FALSE(offers[2]->valueForProperty("action").isValid());
  EXPECT_FALSE(offers[2]->offerMedia());
}

TEST_F(KSCatalogueItemTest, AnEmptyRecordGivesAnEmptyItem) {
  const KSItem item(json(R"({"releaseDate":"yesterday","artwork":"none","offers":{}})"));
  EXPECT_EQ(KSGetItemIdentifierFromValue(item.CorvaneStoreIdentifier()), 0u);
  EXPECT_TRUE(item.itemTitle().isNull());
  EXPECT_FALSE(item.releaseDate().isValid());
  EXPECT_TRUE(item.imageCollection().itemImages().empty());
  EXPECT_TRUE(item.allItemOffers().empty());
}

// The catalogue's URLs are not trusted: only http and https with a host are kept; an artwork
// without one is dropped whole.
TEST_F(KSCatalogueItemTest, CatalogueURLsThatAreNotHTTPAreDropped) {
  const struct {
    const char *url;
    bool kept;
  } cases[] = {
      {"https://img.test/a.png", true},
      {"http://img.test/a.png", true},
      {"HTTPS://img.test/a.png", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:image/png;base64,AAAA", false},
      {"ftp://img.test/a.png", false},
      {"lmr-nav://course/1", false},
      {"/relative/a.png", false},
      {"http://", false},
      {"", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    QVariantMap record{{"id", "7"},         {"productUrl", c.url},
                       {"shortUrl", c.url}, {"tellAFriendMessageContentsUrl", c.url},
                       {"url", c.url},      {"artwork", QVariantList{QVariantMap{{"url", c.url}, {"width", 10}}}}};
    const QVariantMap trusted = platform::withTrustedCatalogueURLs(record);
    for (const char *key : {"productUrl", "shortUrl", "tellAFriendMessageContentsUrl", "url"})
      EXPECT_EQ(trusted.contains(key), c.kept) << key;
    EXPECT_EQ(trusted.value("artwork").toList().size(), c.kept ? 1 : 0);
    EXPECT_EQ(KSItem(record).imageCollection().itemImages().size(), c.kept ? 1u : 0u);
  }
  // A URL member of another type is dropped too; other members are left alone.
  const QVariantMap trusted =
      platform::withTrustedCatalogueURLs({{"productUrl", 5}, {"artwork", QVariantList{"x"}}, {"name", "file:"}});
  EXPECT_EQ(trusted, (QVariantMap{{"artwork", QVariantList{}}, {"name", "file:"}}));
}

TEST_F(KSCatalogueItemTest, TheStoreFrontIsASetting) {
  const KSStoreSettings saved = KSStoreSettings::current();
  EXPECT_FALSE(KSDevice::currentDevice().storeFrontIdentifier().isEmpty());
  KSStoreSettings settings = saved;
  settings.storeFrontIdentifier = QStringLiteral("2000-3");
  KSStoreSettings::setCurrent(settings);
  EXPECT_EQ(KSDevice::currentDevice().storeFrontIdentifier(), "2000-3");
  settings.storeFrontIdentifier = QString();
  KSStoreSettings::setCurrent(settings);
  EXPECT_TRUE(KSDevice::currentDevice().storeFrontIdentifier().isNull());
  KSStoreSettings::setCurrent(saved);
}

#include "LumoraTest.h"

#include "Device/QVDevice.h"
#include "Store/KSItem.h"
#include "Sync/EDMaterialPurchaseProperties.h"
#include "Sync/EDStoreItemMetadata.h"

#include <QJsonDocument>
#include <QRegularExpression>

using namespace lumora::test;

namespace {

KSItemPtr item(const char *json) { return std::make_shared<KSItem>(QJsonDocument::fromJson(json).toVariant().toMap()); }

} // namespace

class EDStoreItemMetadataTest : public LumoraTest {
protected:
  void onScreen(CGFloat scale, const char *os = "8.4") {
    UIDeviceProfile profile = UIDeviceProfile::current();
    profile.scale = scale;
    profile.systemVersion = QString::fromLatin1(os);
    useProfile(profile);
    QV::testing::resetDeviceAnswers();
  }
  void TearDown() override {
    QV::testing::resetDeviceAnswers();
    LumoraTest::TearDown();
  }
};

TEST_F(EDStoreItemMetadataTest, ARecordCarriesTheItemsMembers) {
  const auto record = EDStoreItemMetadata::initWithKSItem(item(R"({
      "id": "1844674407370955161", "kind": "app", "name": "Atlas", "artistName": "Maps Ltd",
      "bundleId": "com.example.atlas", "version": "2.1", "releaseDate": "2014-03-02T12:00:00Z",
      "studio-name": "Studio", "artwork": [
        {"url": "https://img.example.com/b.png", "width": 200, "height": 100, "scale": 2},
        {"url": "https://img.example.com/a.png", "width": 57, "height": 57, "scale": 1}]})"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->tarvidID(), 1844674407370955161u);
  EXPECT_EQ(record->kind(), QStringLiteral("app"));
  EXPECT_EQ(record->name(), QStringLiteral("Atlas"));
  EXPECT_EQ(record->artistName(), QStringLiteral("Maps Ltd"));
  EXPECT_EQ(record->bundleID(), QStringLiteral("com.example.atlas"));
  EXPECT_EQ(record->bundleVersion(), QStringLiteral("2.1"));
  EXPECT_EQ(record->studioName(), QStringLiteral("Studio"));
  ASSERT_TRUE(record->releaseDate());
  EXPECT_EQ(*record->releaseDate(), NSDate(kVirtualStart));
  ASSERT_EQ(record->artworks().size(), 2u);
  const auto &first = *record->artworks()[0];
  EXPECT_EQ(first.url(), QStringLiteral("https://img.example.com/b.png"));
  EXPECT_EQ(first.size(), (CGSize{200, 100}));
  EXPECT_FLOAT_EQ(first.scale(), 2.0f);
  EXPECT_TRUE(record->offers().empty());
  EXPECT_FALSE(record->hasMultipleOffers());

  const auto bare = EDStoreItemMetadata::initWithKSItem(item(R"({"id": 5, "releaseDate": "soon"})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->tarvidID(), 5u);
  EXPECT_TRUE(bare->name().isNull());
  EXPECT_TRUE(bare->studioName().isNull());
  EXPECT_FALSE(bare->releaseDate());
  EXPECT_TRUE(bare->artworks().empty());
  for (const CGSize size : {CGSize{88, 88}, CGSize{0, 0}, CGSize{57, 0}})
    EXPECT_FALSE(bare->bestArtworkForSize(size)) << "no pictures, no best one";
  EXPECT_FALSE(EDStoreItemMetadata::initWithKSItem(nullptr));
}

TEST_F(EDStoreItemMetadataTest, OffersTakeTheirParametersByActionVersionAndSystem) {
  const char *json = R"({"id": 7, "version-external-identifier": 812, "offers": [
      {"offerId": "buy", "action": "Buy", "buy-params": "b=1", "action-params": "a=1", "buyParams": "old=1",
       "priceFormatted": "$0.99", "oneTap": false, "media": {"size": 2048, "durationMs": 61500}},
      {"offerId": "get", "action": "INSTALL", "buy-params": "b=2", "action-params": "a=2", "oneTap": true,
       "media": {"size": 10, "durationMs": -1}},
      {"offerId": "get", "action": "Buy Now", "buy-params": "b=3", "action-params": "a=3"},
      {"offerId": "update", "action": "Buy", "buy-params": "b=4", "action-params": "a=4", "buyParams": "old=4",
       "priceFormatted": "$1.99", "oneTap": false}]})";
  const struct {
    const char *os;
    const char *parameters[4];
  } systems[] = {{"8.0", {"b=1", "a=2", "a=3", "a=4"}}, {"7.1", {"old=1", "b=2", "b=3", "old=4"}}};
  for (const auto &system : systems) {
    onScreen(2, system.os);
    const auto record = EDStoreItemMetadata::initWithKSItem(item(json));
    ASSERT_EQ(record->offers().size(), 4u);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(record->offers()[i]->buyParameters(), QLatin1String(system.parameters[i]))
          << system.os << " offer " << i;
  }
  onScreen(2, "8.4");
  const auto record = EDStoreItemMetadata::initWithKSItem(item(json));
  EXPECT_TRUE(record->hasMultipleOffers());
  const auto &buy = *record->offers()[0];
  EXPECT_EQ(buy.buyParameters(), QStringLiteral("b=1"));
  EXPECT_EQ(buy.buyActionText(), QStringLiteral("Buy"));
  EXPECT_EQ(buy.priceString(), QStringLiteral("$0.99"));
  EXPECT_FALSE(buy.oneTapBuy());
  EXPECT_FALSE(buy.isUpdate());
  EXPECT_EQ(buy.fileSize(), 2048u);
  EXPECT_DOUBLE_EQ(buy.duration(), 61.5);
  EXPECT_EQ(buy.internalVersion(), 0u) << "only updates carry the version";

  const auto &install = *record->offers()[1];
  EXPECT_TRUE(install.oneTapBuy());
  EXPECT_EQ(install.fileSize(), 10u);
  EXPECT_EQ(install.duration(), 0.0) << "-1 ms is no duration";
  EXPECT_EQ(record->offers()[2]->fileSize(), 0u) << "no media";
  EXPECT_EQ(record->offers()[2]->duration(), 0.0);

  const auto &update = *record->offers()[3];
  EXPECT_TRUE(update.isUpdate());
  EXPECT_TRUE(update.oneTapBuy()) << "whatever the store says";
  EXPECT_EQ(update.priceString(), QStringLiteral("UPDATE")) << "the localised label, not the price";
  EXPECT_EQ(update.internalVersion(), 812u);
  EXPECT_FALSE(update.validUpdate()) << "only the update check confirms it";
  EXPECT_FALSE(update.isValidUpdate());
  EXPECT_EQ(update.description().section(QLatin1Char('>'), 1),
            QStringLiteral(" Price: UPDATE Action: Buy BuyParams: a=4 OneTap: Y Update: Y internalVersion: 812"));
}

TEST_F(EDStoreItemMetadataTest, TheBestArtworkPrefersTheScreensScaleThenSizeThenShapeThenWidth) {
  struct Art {
    int width, height;
    double scale;
  };
  const struct {
    const char *name;
    std::vector<Art> artworks;
    CGSize wanted;
    int best; // index into artworks; -1 for none
  } cases[] = {
      {"same shape at the screen's scale beats the exact size at another", {{100, 100, 2}, {88, 88, 1}}, {88, 88}, 0},
      {"exact size at the screen's scale", {{200, 200, 2}, {88, 88, 2}}, {88, 88}, 1},
      {"no artwork at the screen's scale: any scale", {{88, 88, 1}, {60, 40, 3}}, {88, 88}, 0},
      {"closest shape", {{60, 40, 2}, {50, 60, 2}}, {88, 88}, 1},
      {"closest shape, the first one met on a tie", {{40, 60, 2}, {60, 40, 2}, {80, 120, 2}}, {88, 88}, 0},
      {"the widest of the same shape", {{100, 100, 2}, {200, 200, 2}, {150, 150, 1}}, {88, 88}, 1},
      {"a zero side matches every shape", {{57, 57, 2}, {300, 100, 2}}, {88, 0}, 1},
      {"an artwork with no height matches every shape", {{0, 0, 2}, {30, 60, 2}}, {88, 88}, 0},
      {"a scale within 0.001 is the same", {{88, 88, 2.0005}, {200, 200, 1}}, {88, 88}, 0},
  };
  onScreen(2);
  for (const auto &c : cases) {
    QVariantList artwork;
    for (const auto &art : c.artworks)
      artwork << QVariantMap{
          {QStringLiteral("url"),
           QStringLiteral("https://img.example.com/%1x%2@%3.png").arg(art.width).arg(art.height).arg(art.scale)},
          {QStringLiteral("width"), art.width},
          {QStringLiteral("height"), art.height},
          {QStringLiteral("scale"), art.scale}};
    const EDStoreItemMetadata record(
        KSItem(QVariantMap{{QStringLiteral("id"), 1}, {QStringLiteral("artwork"), artwork}}));
    const auto best = record.bestArtworkForSize(c.wanted);
    if (c.best < 0) {
      EXPECT_FALSE(best) << c.name;
      continue;
    }
    ASSERT_TRUE(best) << c.name;
    EXPECT_EQ(best, record.artworks()[c.best]) << c.name << ": got " << best->url().toStdString();
  }
}

TEST_F(EDStoreItemMetadataTest, PicturesForASizeComeByAscendingWidth) {
  onScreen(1);
  const auto record = EDStoreItemMetadata::initWithKSItem(item(R"({"id": 1, "artwork": [
      {"url": "https://i.example.com/3", "width": 300, "height": 300, "scale": 1},
      {"url": "https://i.example.com/1", "width": 100, "height": 100, "scale": 1},
      {"url": "https://i.example.com/x", "width": 100, "height": 50, "scale": 1},
      {"url": "https://i.example.com/2", "width": 200, "height": 200, "scale": 1}]})"));
  QStringList urls;
  for (const auto &art : record->imagesForSize({88, 88}))
    urls << art->url();
  EXPECT_EQ(urls, (QStringList{QStringLiteral("https://i.example.com/1"), QStringLiteral("https://i.example.com/2"),
                               QStringLiteral("https://i.example.com/3")}));
  EXPECT_TRUE(record->imagesForSizeScale({88, 88}, 2).empty()) << "no artwork at that scale";
}

// Offers as the purchase properties get them.
namespace {

EDStoreItemOfferMetadataPtr offer(const char *buyParameters, bool update = false, quint64 version = 0,
                                  bool valid = false) {
  auto made = std::make_shared<EDStoreItemOfferMetadata>();
  if (buyParameters) made->setBuyParameters(QString::fromLatin1(buyParameters));
  made->setIsUpdate(update);
  made->setInternalVersion(version);
  made->setValidUpdate(valid);
  made->setPriceString(QStringLiteral("price of %1").arg(QLatin1String(buyParameters)));
  return made;
}

} // namespace

TEST_F(EDStoreItemMetadataTest, PurchasePropertiesFollowTheOfferRules) {
  // Each step adds one offer to the properties of the case; `direct` names the direct offer by its
  // buy parameters ("-" for none).
  const struct {
    const char *name;
    std::vector<EDStoreItemOfferMetadataPtr> added;
    const char *update; // the update offer's buy parameters afterwards; "-" for none
    bool updateValid;   // its validity
    size_t offers;      // the number of ordinary offers
    const char *direct;
    bool multiple;
  } cases[] = {
      {"one ordinary offer", {offer("b")}, "-", false, 1, "b", false},
      {"two ordinary offers", {offer("b"), offer("c")}, "-", false, 2, "-", true},
      {"a valid update wins over two offers",
       {offer("b"), offer("c"), offer("u", true, 3, true)},
       "u",
       true,
       2,
       "u",
       false},
      {"an unconfirmed update is not direct", {offer("b"), offer("u", true, 3)}, "u", false, 1, "b", false},
      {"a valid update without parameters is not direct",
       {offer(nullptr, true, 3, true)},
       "(null)",
       true,
       0,
       "-",
       false},
      {"the same version amends the parameters in place",
       {offer("u", true, 3, true), offer("v", true, 3)},
       "v",
       true,
       0,
       "v",
       false},
      {"the same version never loses its parameters",
       {offer("u", true, 3), offer(nullptr, true, 3)},
       "u",
       false,
       0,
       "-",
       false},
      {"the same version never loses its validity",
       {offer("u", true, 3, true), offer("u", true, 3)},
       "u",
       true,
       0,
       "u",
       false},
      {"the same version gains validity", {offer("u", true, 3), offer("u", true, 3, true)}, "u", true, 0, "u", false},
      {"another version replaces the offer",
       {offer("u", true, 3, true), offer("w", true, 4)},
       "w",
       false,
       0,
       "-",
       false},
      {"version 0 is always replaced", {offer("u", true, 0, true), offer("w", true, 0)}, "w", false, 0, "-", false},
  };
  for (const auto &c : cases) {
    EDMaterialPurchaseProperties properties;
    properties.addOffers(c.added);
    const auto update = properties.updateOffer();
    if (QLatin1String(c.update) == QLatin1String("-")) {
      EXPECT_FALSE(update) << c.name;
    } else {
      ASSERT_TRUE(update) << c.name;
      EXPECT_EQ(update->buyParameters().isNull() ? QStringLiteral("(null)") : update->buyParameters(),
                QLatin1String(c.update))
          << c.name;
      EXPECT_EQ(update->validUpdate(), c.updateValid) << c.name;
    }
    EXPECT_EQ(properties.offers().size(), c.offers) << c.name;
    const auto direct = properties.directOfferToUse();
    EXPECT_EQ(direct ? direct->buyParameters() : QStringLiteral("-"), QLatin1String(c.direct)) << c.name;
    EXPECT_EQ(properties.hasMultipleOffers(), c.multiple) << c.name;
  }
}

TEST_F(EDStoreItemMetadataTest, AnAmendedUpdateOfferKeepsItsRecordAndLeavesSharedOffersAlone) {
  EDMaterialPurchaseProperties properties;
  const auto first = offer("u", true, 3);
  properties.addOffer(first);
  properties.addOffer(offer("v", true, 3, true));
  const auto amended = properties.updateOffer();
  EXPECT_EQ(amended->priceString(), QStringLiteral("price of u")) << "the registered offer stays, amended";
  EXPECT_EQ(amended->buyParameters(), QStringLiteral("v"));
  EXPECT_TRUE(amended->isValidUpdate());
  EXPECT_EQ(first->buyParameters(), QStringLiteral("u")) << "an offer someone holds is not changed under them";
  EXPECT_FALSE(first->validUpdate());

  properties.addOffer(offer("b"));
  properties.clearOffers();
  EXPECT_TRUE(properties.offers().empty());
  EXPECT_EQ(properties.updateOffer(), amended) << "clearing the offers leaves the update offer";
  properties.addOffer(offer("c"));
  QString described = properties.description();
  described.replace(QRegularExpression(QStringLiteral("0x[0-9a-f]+")), QStringLiteral("0x0"));
  EXPECT_EQ(described,
            QStringLiteral("<EDMaterialPurchaseProperties: 0x0> with Update offer: <EDStoreItemOfferMetadata: "
                           "0x0> Price: price of u Action: (null) BuyParams: v OneTap: N Update: Y "
                           "internalVersion: 3\n1 offers:\n<EDStoreItemOfferMetadata: 0x0> Price: price of c "
                           "Action: (null) BuyParams: c OneTap: N Update: N internalVersion: 0"));
  properties.clearUpdateOffer();
  EXPECT_FALSE(properties.updateOffer());
  EXPECT_EQ(properties.directOfferToUse()->buyParameters(), QStringLiteral("c"));
}

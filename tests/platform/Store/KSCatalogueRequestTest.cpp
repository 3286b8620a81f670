#include "FakeStoreCatalogue.h"
#include "StoreFixtureTest.h"

#include "Services/Applications/ApplicationRegistry.h"
#include "Store/KSDownloadManager.h"
#include "Store/KSItemLookupRequest.h"
#include "Store/KSLookupRequest.h"
#include "Store/KSPurchase.h"
#include "Store/KSSoftwareUpdatesRequest.h"
#include "Store/KSStoreSettings.h"
#include "Store/KSStoreThread.h"

#include <QJsonDocument>

using namespace lumora::test;

namespace {

QVariantMap json(const char *text) { return QJsonDocument::fromJson(text).toVariant().toMap(); }

// How many outcomes a delegate heard.
struct Outcomes {
  int count() const {
    std::lock_guard hold(mutex);
    return outcomes;
  }
  mutable std::mutex mutex;
  int outcomes = 0;
};

class RecordingLookupDelegate : public KSItemLookupRequestDelegate,
                                public KSPersonalizeOffersDelegate,
                                public Outcomes {
public:
  void itemLookupRequestDidFindItems(const KSItemLookupRequestPtr &, const std::vector<KSItemPtr> &found) override {
    std::lock_guard hold(mutex);
    items = found;
    ++outcomes;
  }
  void requestDidFailWithError(const KSItemLookupRequestPtr &, const NSErrorPtr &e) override { fail(e); }
  void personalizeOffersRequestDidReceiveResponse(const KSPersonalizeOffersRequestPtr &,
                                                  const KSPersonalizeOffersResponsePtr &response) override {
    std::lock_guard hold(mutex);
    items = response->personalizedItems();
    ++outcomes;
  }
  void requestDidFailWithError(const KSPersonalizeOffersRequestPtr &, const NSErrorPtr &e) override { fail(e); }
  void fail(const NSErrorPtr &e) {
    std::lock_guard hold(mutex);
    error = e;
    ++outcomes;
  }

  std::vector<KSItemPtr> items;
  NSErrorPtr error;
};

// What a purchase request reported, and whether its job was listed when it did.
class RecordingPurchaseDelegate : public KSPurchaseRequestDelegate, public Outcomes {
public:
  void purchaseDidSucceed(const KSPurchaseRequestPtr &, const KSPurchasePtr &purchase) override {
    record(purchase, nullptr);
  }
  void purchaseDidFail(const KSPurchaseRequestPtr &, const KSPurchasePtr &purchase, const NSErrorPtr &e) override {
    record(purchase, e);
  }
  void record(const KSPurchasePtr &purchase, const NSErrorPtr &e) {
    KSDownloadPtr found;
    if (const auto manager = KSCataloguePurchases::downloadManager())
      for (const auto &job : manager->downloads())
        if (job->persistentIdentifier() == purchase->placeholderDownloadIdentifier()) found = job;
    std::lock_guard hold(mutex);
    error = e;
    job = found;
    ++outcomes;
  }

  NSErrorPtr error;
  KSDownloadPtr job;
};

} // namespace

class KSCatalogueRequestTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    addStoreRoutes(*server, {defaultStoreFixtureAccount()}, catalogue);
    catalogue->addItem({101, "course", "Rivers", "1.0", 2048, true, {}, json(R"J({"artistName":"Ana Lima",
        "productUrl":"https://www.lumora.test/item/101","shortUrl":"javascript:alert(1)",
        "artwork":[{"url":"https://img.lumora.test/101.png","width":100,"height":100,"scale":2},
                   {"url":"file:///etc/passwd","width":88,"height":88}],
        "offers":[{"offerId":"buy","action":"Get","buy-params":"id=101","priceFormatted":"Free","oneTap":false}]})J")});
    catalogue->addItem({202, "app", "Atlas", "2.1", 4096, false, "2.2", json(R"({"bundleId":"test.atlas",
        "version-external-identifier":9,
        "offers":[{"offerId":"buy","action":"Buy","buy-params":"id=202","priceFormatted":"1,99"}]})")});
  }
  void TearDown() override {
    KSCataloguePurchases::setDownloadManager({});
    StoreTest::TearDown();
  }

  // Runs until the delegate has heard once, then a little longer to see any second outcome.
  template <class Delegate> void settle(const Delegate &delegate) {
    EXPECT_TRUE(runUntil([&] { return delegate->count() > 0; }, 0));
    waitForOtherThreads();
    EXPECT_EQ(delegate->count(), 1);
  }

  struct LookupOutcome {
    KSLookupResponsePtr response;
    NSErrorPtr error;
    int calls = 0;
  };
  LookupOutcome lookUp(QVariant ids, bool authenticates) {
    auto request = std::make_shared<KSLookupRequest>();
    request->setKeyProfile(KSLookupKeyProfileProduct);
    request->setLocalizationStyle(1);
    request->setAuthenticatesIfNeeded(authenticates);
    request->setValueForRequestParameter(ids, KSLookupParameterItemIdentifiers);
    auto outcome = std::make_shared<LookupOutcome>();
    auto mutex = std::make_shared<std::mutex>();
    EXPECT_TRUE(request->startWithLookupBlock([outcome, mutex](const KSLookupResponsePtr &r, const NSErrorPtr &e) {
      std::lock_guard hold(*mutex);
      outcome->response = r;
      outcome->error = e;
      ++outcome->calls;
    }));
    EXPECT_FALSE(request->startWithLookupBlock([](auto, auto) {})) << "one start per request";
    EXPECT_TRUE(runUntil(
        [&] {
          std::lock_guard hold(*mutex);
          return outcome->calls > 0;
        },
        0));
    waitForOtherThreads();
    std::lock_guard hold(*mutex);
    return *outcome;
  }

  KSSoftwareUpdatesResponsePtr checkUpdates() {
    KSMutableSoftwareUpdatesContext context;
    context.setForced(true);
    auto request = std::make_shared<KSSoftwareUpdatesRequest>(context);
    auto mutex = std::make_shared<std::mutex>();
    auto answers = std::make_shared<std::vector<KSSoftwareUpdatesResponsePtr>>();
    EXPECT_TRUE(request->startWithResponseBlock([mutex, answers](const KSSoftwareUpdatesResponsePtr &response) {
      std::lock_guard hold(*mutex);
      answers->push_back(response);
    }));
    EXPECT_TRUE(runUntil(
        [&] {
          std::lock_guard hold(*mutex);
          return !answers->empty();
        },
        0));
    waitForOtherThreads();
    std::lock_guard hold(*mutex);
    EXPECT_EQ(answers->size(), 1u);
    return answers->empty() ? nullptr : answers->front();
  }

  std::shared_ptr<RecordingPurchaseDelegate> buy(const QString &buyParameters) {
    auto delegate = std::make_shared<RecordingPurchaseDelegate>();
    purchase = KSPurchase::purchaseWithBuyParameters(buyParameters);
    auto request = std::make_shared<KSPurchaseRequest>(std::vector<KSPurchasePtr>{purchase});
    request->setDelegate(delegate);
    EXPECT_TRUE(request->start());
    settle(delegate);
    return delegate;
  }

  std::shared_ptr<KSDownloadManager> makeManager() {
    KSDownloadManagerOptions options;
    options.setDownloadKinds({KSDownloadKindSoftwareApplication, KSDownloadKindDocument, KSDownloadKindEBook});
    options.setPersistenceIdentifier(QStringLiteral("com.zelvar.lumora"));
    options.setShouldFilterExternalOriginatedDownloads(false);
    auto manager = std::make_shared<KSDownloadManager>(options);
    KSCataloguePurchases::setDownloadManager(manager);
    return manager;
  }

  QList<QByteArray> identitiesSent() const {
    QList<QByteArray> out;
    for (const auto &request : server->requestsTo(QString::fromLatin1(FixtureHost::kStore))) {
      EXPECT_TRUE(request.tls) << request.path.toStdString();
      out << request.header("X-Store-DSID");
    }
    return out;
  }

  std::shared_ptr<StoreFixtureCatalogue> catalogue = std::make_shared<StoreFixtureCatalogue>();
  KSPurchasePtr purchase;
};

// Lookups that must not authenticate carry no identity; with authentication they carry the
// account's. The answer is keyed by id, unknown ids left out, untrusted URLs dropped.
TEST_F(KSCatalogueRequestTest, ProductLookupsWithAndWithoutIdentity) {
  const LookupOutcome anonymous = lookUp(QVariantList{"101", 999, 202}, false);
  ASSERT_TRUE(anonymous.response) << anonymous.error->description().toStdString();
  EXPECT_EQ(anonymous.response->status(), 200u);
  const QVariantMap results = anonymous.response->valueForProperty(KSLookupPropertyResults).toMap();
  EXPECT_EQ(results.keys(), (QStringList{"101", "202"}));
  const QVariantMap rivers = results.value("101").toMap();
  EXPECT_EQ(rivers.value(KSLookupPropertyName), "Rivers");
  EXPECT_EQ(rivers.value(KSLookupPropertyArtistName), "Ana Lima");
  EXPECT_EQ(rivers.value(KSLookupPropertyProductURL), "https://www.lumora.test/item/101");
  EXPECT_FALSE(rivers.contains("shortUrl"));
  EXPECT_EQ(rivers.value(KSLookupPropertyArtwork).toList().size(), 1);
  EXPECT_EQ(rivers.value(KSLookupPropertyOffers).toList().value(0).toMap().value("priceFormatted"), "Free");
  EXPECT_EQ(identitiesSent(), (QList<QByteArray>{""}));

  const LookupOutcome identified = lookUp(101, true);
  ASSERT_TRUE(identified.response);
  EXPECT_EQ(identitiesSent(), (QList<QByteArray>{"", "4242"}));

  // Nothing to look up: no start, no request.
  auto empty = std::make_shared<KSLookupRequest>();
  empty->setValueForRequestParameter(QVariantList{"x", 0}, KSLookupParameterItemIdentifiers);
  EXPECT_FALSE(empty->startWithLookupBlock([](auto, auto) { ADD_FAILURE(); }));
  EXPECT_EQ(identitiesSent().size(), 2);
}

// Lookups started inside one batch share one catalogue call, and each is answered with only the
// items it named: an item named by two is in both, an unknown one in neither.
TEST_F(KSCatalogueRequestTest, BatchedLookupsShareOneCallAndKeepTheirOwnItems) {
  const QList<QVariantList> asked{{"101", 999}, {202, "101", 101}, {999}};
  struct Answer {
    int calls = 0;
    QStringList keys;
  };
  auto answers = std::make_shared<std::vector<Answer>>(asked.size());
  auto mutex = std::make_shared<std::mutex>();
  server->clearRequests();
  {
    const KSLookupBatch together;
    for (int i = 0; i < asked.size(); ++i) {
      auto request = std::make_shared<KSLookupRequest>();
      request->setValueForRequestParameter(asked[i], KSLookupParameterItemIdentifiers);
      EXPECT_TRUE(request->startWithLookupBlock([answers, mutex, i](const KSLookupResponsePtr &r, const NSErrorPtr &e) {
        std::lock_guard hold(*mutex);
        EXPECT_FALSE(e);
        (*answers)[std::size_t(i)].keys = r ? r->valueForProperty(KSLookupPropertyResults).toMap().keys() : QStringList();
        ++(*answers)[std::size_t(i)].calls;
      }));
    }
    EXPECT_TRUE(server->requestsTo(QString::fromLatin1(FixtureHost::kStore)).empty()) << "sent when the batch closes";
  }
  EXPECT_TRUE(runUntil(
      [&] {
        std::lock_guard hold(*mutex);
        return std::all_of(answers->begin(), answers->end(), [](const Answer &a) { return a.calls > 0; });
      },
      0));
  waitForOtherThreads();
  std::lock_guard hold(*mutex);
  const std::vector<QStringList> expected{{"101"}, {"101", "202"}, {}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*answers)[i].calls, 1) << i;
    EXPECT_EQ((*answers)[i].keys, expected[i]) << i;
  }
  EXPECT_EQ(identitiesSent().size(), 1);
}

// The item lookup finds store items in the order asked; personalisation tells what the account
// owns, and owned items download again without a price confirmation.
TEST_F(KSCatalogueRequestTest, ItemLookupThenPersonalisation) {
  auto delegate = std::make_shared<RecordingLookupDelegate>();
  auto lookup = std::make_shared<KSItemLookupRequest>();
  lookup->setDelegate(delegate);
  lookup->setValueForParameter(QVariantList{202, "101", 999}, KSItemLookupParameterCorvaneStoreIdentifier);
  ASSERT_TRUE(lookup->start());
  EXPECT_FALSE(lookup->start());
  settle(delegate);
  ASSERT_FALSE(delegate->error);
  ASSERT_EQ(delegate->items.size(), 2u);
  EXPECT_EQ(delegate->items[0]->itemTitle(), "Atlas");
  EXPECT_EQ(delegate->items[1]->itemTitle(), "Rivers");
  EXPECT_EQ(delegate->items[1]->imageCollection().itemImages().size(), 1u); // the file: artwork dropped
  EXPECT_EQ(identitiesSent(), (QList<QByteArray>{"4242"}));

  auto personalized = std::make_shared<RecordingLookupDelegate>();
  auto personalize = std::make_shared<KSPersonalizeOffersRequest>(delegate->items);
  personalize->setDelegate(personalized);
  ASSERT_TRUE(personalize->start());
  settle(personalized);
  ASSERT_FALSE(personalized->error);
  ASSERT_EQ(personalized->items.size(), 2u);
  const auto &atlas = personalized->items[0];
  const auto &rivers = personalized->items[1];
  EXPECT_FALSE(atlas->rawItemDictionary().value("purchased").toBool());
  EXPECT_FALSE(atlas->allItemOffers().at(0)->isOneTapOffer());
  EXPECT_TRUE(rivers->rawItemDictionary().value("purchased").toBool());
  EXPECT_TRUE(rivers->allItemOffers().at(0)->isOneTapOffer());
  EXPECT_EQ(rivers->allItemOffers().at(0)->buyParameters(), "id=101");

  EXPECT_FALSE(std::make_shared<KSPersonalizeOffersRequest>(std::vector<KSItemPtr>{})->start());
}

TEST_F(KSCatalogueRequestTest, FailuresReachTheCaller) {
  // The store refuses personalisation and software updates without an identity.
  accounts->signOut();
  auto delegate = std::make_shared<RecordingLookupDelegate>();
  auto personalize = std::make_shared<KSPersonalizeOffersRequest>(
      std::vector<KSItemPtr>{std::make_shared<KSItem>(QVariantMap{{"id", "101"}})});
  personalize->setDelegate(delegate);
  ASSERT_TRUE(personalize->start());
  settle(delegate);
  ASSERT_TRUE(delegate->error);
  EXPECT_EQ(delegate->error->domain(), KSCatalogueErrorDomain);
  EXPECT_EQ(delegate->error->code(), KSCatalogueErrorNotAuthorized);

  const auto updates = checkUpdates();
  ASSERT_TRUE(updates);
  EXPECT_TRUE(updates->isFailed());
  EXPECT_EQ(updates->error()->code(), KSCatalogueErrorNotAuthorized);
  EXPECT_TRUE(updates->updateItems().empty());

  // A server error and an answer that is not the catalogue's document.
  server->route(QString::fromLatin1(FixtureHost::kStore), "GET", "/lookup", HTTPScriptedResponse::text(500, "down"));
  const LookupOutcome down = lookUp(101, false);
  EXPECT_FALSE(down.response);
  ASSERT_TRUE(down.error);
  EXPECT_EQ(down.error->userInfo().value(KSErrorHTTPStatusCodeKey).toInt(), 500);
  server->route(QString::fromLatin1(FixtureHost::kStore), "GET", "/lookup",
                HTTPScriptedResponse::text(200, R"({"results":[]})", "application/json"));
  const LookupOutcome odd = lookUp(101, false);
  ASSERT_TRUE(odd.error);
  EXPECT_EQ(odd.error->code(), KSCatalogueErrorBadAnswer);
}

// A cancelled request reports nothing, whether its answer is on the wire or scripted to come late.
TEST_F(KSCatalogueRequestTest, CancelledRequestsReportNothing) {
  auto delegate = std::make_shared<RecordingLookupDelegate>();
  auto lookup = std::make_shared<KSItemLookupRequest>();
  lookup->setDelegate(delegate);
  lookup->setValueForParameter(101, KSItemLookupParameterCorvaneStoreIdentifier);
  ASSERT_TRUE(lookup->start());
  lookup->cancel();
  for (int i = 0; i < 5; ++i)
    waitForOtherThreads();
  EXPECT_EQ(delegate->count(), 0);

  ScopedService<KSStoreCatalogue, FakeStoreCatalogue> fake(std::make_shared<FakeStoreCatalogue>());
  QString error;
  ASSERT_TRUE(fake->load(R"({"items":[{"id":101,"name":"Rivers","updateVersion":"2.0"}]})", &error));
  EXPECT_FALSE(fake->load(R"({"items":[{"id":"x"}]})", &error));
  EXPECT_FALSE(error.isEmpty());
  fake->setDelay(2.0);
  int answered = 0;
  auto product = std::make_shared<KSLookupRequest>();
  product->setValueForRequestParameter(101, KSLookupParameterItemIdentifiers);
  ASSERT_TRUE(product->startWithLookupBlock([&](auto, auto) { ++answered; }));
  KSMutableSoftwareUpdatesContext context;
  auto updates = std::make_shared<KSSoftwareUpdatesRequest>(context);
  ASSERT_TRUE(updates->startWithResponseBlock([&](auto) { ++answered; }));
  EXPECT_EQ(fake->pendingCalls(), 2);
  advance(1.0);
  product->cancel();
  updates->cancel();
  EXPECT_EQ(fake->pendingCalls(), 0);
  advance(5.0);
  waitForOtherThreads();
  EXPECT_EQ(answered, 0);
  EXPECT_FALSE(fake->calls().at(0).identified);
}

// Only installed applications at an older version get an update, carrying the one update offer.
TEST_F(KSCatalogueRequestTest, SoftwareUpdatesForInstalledAppsWithOlderVersions) {
  catalogue->addItem({303, "app", "Same", "1.0", 0, false, "1.0", {{"bundleId", "test.same"}}});
  catalogue->addItem({404, "app", "Absent", "1.0", 0, false, "1.5", {{"bundleId", "test.absent"}}});
  catalogue->addItem({505, "app", "Newer", "3.0", 0, false, "2.9", {{"bundleId", "test.newer"}}});
  catalogue->addItem({606, "app", "Odd", "1.0", 0, false, "beta", {{"bundleId", "test.odd"}}});
  catalogue->addItem({707, "course", "No bundle", "1.0", 0, false, "2.0", {}});
  const auto registry = platform::ServiceRegistry::service<platform::ApplicationRegistry>();
  for (const auto &[bundle, version] : {std::pair{"test.atlas", "2.1"}, std::pair{"test.same", "1.0"},
                                        std::pair{"test.newer", "3.0"}, std::pair{"test.odd", "1.0"}})
    ASSERT_TRUE(registry->recordInstalledApplication(bundle, version));

  const auto response = checkUpdates();
  ASSERT_TRUE(response);
  ASSERT_FALSE(response->isFailed()) << response->error()->description().toStdString();
  ASSERT_EQ(response->updateItems().size(), 1u);
  const auto &atlas = response->updateItems().front();
  EXPECT_EQ(KSGetItemIdentifierFromValue(atlas->CorvaneStoreIdentifier()), 202u);
  EXPECT_EQ(atlas->bundleIdentifier(), "test.atlas");
  EXPECT_EQ(atlas->bundleVersion(), "2.2");
  EXPECT_EQ(atlas->valueForProperty("version-external-identifier").toInt(), 9);
  ASSERT_EQ(atlas->allItemOffers().size(), 1u);
  const auto &offer = atlas->allItemOffers().front();
  EXPECT_EQ(offer->offerIdentifier(), KSItemOfferIdentifierSoftwareUpdate);
  EXPECT_EQ(offer->valueForProperty("action-params"), "id=202&version=2.2");
  EXPECT_TRUE(offer->isOneTapOffer());
}

// A purchase's job is listed on the download manager under its placeholder identifier by the time
// the purchase is reported bought.
TEST_F(KSCatalogueRequestTest, APurchaseIsAJobOfTheDownloadManagerAtOnce) {
  const auto manager = makeManager();
  const auto bought = buy(QStringLiteral("id=202"));
  ASSERT_FALSE(bought->error) << bought->error->description().toStdString();
  ASSERT_TRUE(bought->job);
  EXPECT_EQ(bought->job->persistentIdentifier(), purchase->placeholderDownloadIdentifier());
  EXPECT_EQ(bought->job->valueForProperty(KSDownloadPropertyKind), KSDownloadKindSoftwareApplication);
  EXPECT_EQ(bought->job->valueForProperty(KSDownloadPropertyTitle), "Atlas");
  EXPECT_EQ(bought->job->valueForProperty(KSDownloadPropertyStoreItemIdentifier).toULongLong(), 202u);
  EXPECT_EQ(bought->job->valueForProperty(KSDownloadPropertyBundleIdentifier), "test.atlas");
  const auto media = bought->job->assetsForType(KSDownloadAssetTypeMedia);
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media.front()->URL().absoluteString(), "https://cdn1.lumora-cdn.test/items/202/2.1");
  EXPECT_EQ(media.front()->valueForProperty(KSDownloadAssetPropertyBytesTotal).toLongLong(), 4096);
  const auto requests = server->requestsTo(QString::fromLatin1(FixtureHost::kStore));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, "id=202");
  EXPECT_EQ(requests[0].header("X-Store-DSID"), "4242");
}

TEST_F(KSCatalogueRequestTest, PurchasesThatCannotBeQueuedFail) {
  // No manager to queue on: nothing is bought.
  const auto unqueued = buy(QStringLiteral("id=202"));
  ASSERT_TRUE(unqueued->error);
  EXPECT_EQ(unqueued->error->code(), KSPurchaseErrorNoCatalogue);
  EXPECT_TRUE(server->requestsTo(QString::fromLatin1(FixtureHost::kStore)).empty());

  const auto manager = makeManager();
  const auto unknown = buy(QStringLiteral("id=999"));
  ASSERT_TRUE(unknown->error);
  EXPECT_EQ(unknown->error->userInfo().value(KSErrorHTTPStatusCodeKey).toInt(), 404);

  accounts->signOut();
  const auto anonymous = buy(QStringLiteral("id=202"));
  ASSERT_TRUE(anonymous->error);
  EXPECT_EQ(anonymous->error->code(), KSCatalogueErrorNotAuthorized);

  // A download URL that is not http(s) is never queued.
  ScopedService<KSStoreCatalogue, FakeStoreCatalogue> fake(std::make_shared<FakeStoreCatalogue>());
  fake->addItem({{"id", 808}, {"kind", "book"}, {"downloadURL", "file:///etc/passwd"}});
  const auto local = buy(QStringLiteral("id=808"));
  ASSERT_TRUE(local->error);
  EXPECT_EQ(local->error->code(), KSPurchaseErrorBadDownload);
  EXPECT_EQ(fake->purchases(), (QStringList{"id=808"}));
  EXPECT_TRUE(manager->downloads().empty());
}

// Offline, a catalogue JSON file answers; one that cannot be used fails every call.
TEST_F(KSCatalogueRequestTest, TheOfflineCatalogueFileAnswers) {
  const QString path = dataDir() + QStringLiteral("/catalogue.json");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"items":[{"id":101,"name":"Rivers","purchased":true,"downloadURL":"https://cdn1.lumora-cdn.test/r"},
                          {"id":"202","name":"Atlas","bundleId":"test.atlas","updateVersion":"2.2"}]})");
  file.close();
  KSStoreSettings settings = KSStoreSettings::current();
  const KSStoreSettings saved = settings;
  settings.catalogueFile = path;
  KSStoreSettings::setCurrent(settings);
  const auto made = KSStoreCatalogue::makeSubstitute();
  KSStoreSettings::setCurrent(saved);
  ASSERT_TRUE(std::dynamic_pointer_cast<KSFileStoreCatalogue>(made));
  ScopedService<KSStoreCatalogue> offline(made);

  const LookupOutcome found = lookUp(QVariantList{101, 202, 303}, false);
  ASSERT_TRUE(found.response);
  const QVariantMap results = found.response->valueForProperty(KSLookupPropertyResults).toMap();
  EXPECT_EQ(results.keys(), (QStringList{"101", "202"}));
  EXPECT_EQ(results.value("101").toMap(),
            (QVariantMap{{"id", "101"}, {"name", "Rivers"}})); // the file's own members kept back
  ASSERT_TRUE(platform::ServiceRegistry::service<platform::ApplicationRegistry>()->recordInstalledApplication(
      "test.atlas", "2.0"));
  const auto updates = checkUpdates();
  ASSERT_TRUE(updates && !updates->isFailed());
  ASSERT_EQ(updates->updateItems().size(), 1u);
  EXPECT_EQ(updates->updateItems().front()->bundleVersion(), "2.2");
  const auto manager = makeManager();
  const auto bought = buy(QStringLiteral("id=101"));
  ASSERT_FALSE(bought->error);
  ASSERT_TRUE(bought->job);
  EXPECT_TRUE(server->requestsTo(QString::fromLatin1(FixtureHost::kStore)).empty());

  for (const QByteArray &bad :
       {QByteArray("not json"), QByteArray(R"({"items":{}})"), QByteArray(R"({"items":[{"name":"no id"}]})")}) {
    SCOPED_TRACE(bad.toStdString());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bad);
    file.close();
    ScopedService<KSStoreCatalogue> broken(std::make_shared<KSFileStoreCatalogue>(path));
    const LookupOutcome failed = lookUp(101, false);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code(), KSCatalogueErrorUnusableFile);
  }
}

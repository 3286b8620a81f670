#include "StoreFixtureTest.h"

#include "CoreData/NSEntityDescription.h"
#include "Device/QVDevice.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialApp.h"
#include "Model/EDMaterialBook.h"
#include "Store/KSItemLookupRequest.h"
#include "Sync/EDMaterialManager.h"
#include "Sync/EDStoreMaterialMetadataRefreshOperation.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <atomic>

using namespace lumora::test;

namespace {

QVariantMap json(const char *text) { return QJsonDocument::fromJson(text).toVariant().toMap(); }

// The real registry; the installed-applications check is only counted.
class CountingMaterialManager : public EDMaterialManager {
public:
  void refreshDownloadStatesForApps() override { ++appChecks; }
  std::atomic<int> appChecks{0};
};

QStringList buyParametersOf(const std::vector<EDStoreItemOfferMetadataPtr> &offers) {
  QStringList out;
  for (const auto &offer : offers)
    out << offer->buyParameters();
  return out;
}

} // namespace

class EDStoreMaterialMetadataRefreshTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    UIDeviceProfile profile = UIDeviceProfile::current();
    profile.scale = 2;
    profile.systemVersion = QStringLiteral("8.4");
    useProfile(profile);
    QV::testing::resetDeviceAnswers();
    addStoreRoutes(*server, {defaultStoreFixtureAccount()}, catalogue);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    main = library->libraryMoc();
    EDMaterialManager::setSharedInstance(manager);
  }
  void TearDown() override {
    drainQueue(*queue);
    EDMaterialManager::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(nullptr);
    QV::testing::resetDeviceAnswers();
    StoreTest::TearDown();
  }

  template <class T> std::shared_ptr<T> material(const char *type, quint64 tarvidID) {
    auto m = NSEntityDescription::insertNewObjectForEntityForName<T>(T::entityName, main);
    m->setMaterialType(QString::fromLatin1(type));
    m->setTarvidID(tarvidID);
    m->setMaterialID(QStringLiteral("M%1").arg(++m_materials));
    return m;
  }
  void save() {
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
  }
  // Runs one refresh of the materials on a queue of its own, until its registrations are in.
  std::shared_ptr<EDStoreMaterialMetadataRefreshOperation> refresh(std::vector<NSManagedObjectIDPtr> ids) {
    auto operation = std::make_shared<EDStoreMaterialMetadataRefreshOperation>(std::move(ids));
    queue->addOperation(operation);
    EXPECT_TRUE(runUntil([&] { return operation->isFinished(); }, 0));
    processEvents();
    return operation;
  }
  EDMaterialPurchasePropertiesPtr entry(const std::shared_ptr<EDMaterial> &m) const {
    return manager->purchasePropertiesForMaterialObjectID(m->objectID());
  }
  QStringList catalogueCalls() const {
    QStringList calls;
    for (const auto &request : server->requestsTo(QString::fromLatin1(FixtureHost::kStore)))
      if (request.path == QLatin1String("/lookup") || request.path == QLatin1String("/personalize"))
        calls << request.path + QLatin1Char('?') + QUrlQuery(request.query).queryItemValue(QStringLiteral("id"));
    return calls;
  }

  std::shared_ptr<StoreFixtureCatalogue> catalogue = std::make_shared<StoreFixtureCatalogue>();
  std::shared_ptr<CountingMaterialManager> manager = std::make_shared<CountingMaterialManager>();
  NSOperationQueuePtr queue = [] {
    auto q = std::make_shared<NSOperationQueue>();
    q->setMaxConcurrentOperationCount(1);
    return q;
  }();
  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectContextPtr main;

private:
  int m_materials = 0;
};

// Lookup, personalisation for the signed-in account, then the store's metadata in the materials
// (saved into the main context) and their offers in the manager's registry.
TEST_F(EDStoreMaterialMetadataRefreshTest, LooksUpPersonalisesAndApplies) {
  catalogue->addItem({101, "book", "Rivers", "1.0", 0, true, {}, json(R"({"artistName": "Ana Lima",
      "releaseDate": "2014-03-02T12:00:00Z",
      "artwork": [{"url": "https://img.lumora.test/101-88.png", "width": 88, "height": 88, "scale": 1},
                  {"url": "https://img.lumora.test/101-176.png", "width": 176, "height": 176, "scale": 2},
                  {"url": "file:///etc/passwd", "width": 400, "height": 400, "scale": 2}],
      "offers": [{"offerId": "buy", "action": "Get", "buy-params": "id=101", "priceFormatted": "Free",
                  "media": {"size": 2048}}]})")});
  catalogue->addItem({202, "app", "Atlas", "2.1", 0, false, {}, json(R"({"bundleId": "test.atlas",
      "version-external-identifier": 9,
      "artwork": [{"url": "https://img.lumora.test/202-57.png", "width": 57, "height": 57, "scale": 2},
                  {"url": "https://img.lumora.test/202-wide.png", "width": 300, "height": 100, "scale": 2}],
      "offers": [{"offerId": "buy", "action": "Buy", "buy-params": "id=202", "priceFormatted": "1,99"},
                 {"offerId": "update", "action": "Update", "action-params": "update=202"}]})")});
  catalogue->addItem({303, "video", "Talk", "1.0", 0, false, {}, json(R"({"studio-name": "Hall",
      "offers": [{"offerId": "buy", "action": "Buy", "buy-params": "id=303", "media": {"size": 5000, "durationMs": 61500}}]})")});

  auto book = material<EDMaterialBook>("book", 101);
  book->setAttribution(QStringLiteral("Old"));
  book->setTitle(QStringLiteral("Old"));
  auto app = material<EDMaterialApp>("app", 202);
  app->setBundleID(QStringLiteral("old.atlas"));
  auto video = material<EDMaterialAV>("video", 303);
  video->setDuration(61.0);
  auto unknown = material<EDMaterialBook>("book", 999);
  unknown->setTitle(QStringLiteral("Kept"));
  auto local = material<EDMaterialBook>("book", 0);
  save();

  refresh({book->objectID(), app->objectID(), video->objectID(), unknown->objectID(), local->objectID()});

  const QStringList calls = catalogueCalls();
  ASSERT_EQ(calls.size(), 2) << calls.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(calls[0].startsWith(QLatin1String("/lookup?")));
  EXPECT_TRUE(calls[1].startsWith(QLatin1String("/personalize?")));
  QStringList asked = calls[0].section(QLatin1Char('?'), 1).split(QLatin1Char(','));
  asked.sort();
  EXPECT_EQ(asked, (QStringList{"101", "202", "303", "999"})) << "only materials with a store identifier are looked up";

  // Read in the main context, where the run's save was merged.
  EXPECT_EQ(book->attribution(), QStringLiteral("Ana Lima"));
  EXPECT_EQ(book->title(), QStringLiteral("Rivers"));
  EXPECT_EQ(book->dateCreated(), std::optional<NSDate>(NSDate(kVirtualStart)));
  EXPECT_EQ(book->thumbnailURL(), QStringLiteral("https://img.lumora.test/101-176.png"))
      << "88 pt at scale 2; a picture that is not http(s) is never used";
  EXPECT_EQ(book->fileSize(), 2048u);
  EXPECT_EQ(app->title(), QStringLiteral("Atlas"));
  EXPECT_EQ(app->bundleID(), QStringLiteral("test.atlas"));
  EXPECT_EQ(app->thumbnailURL(), QStringLiteral("https://img.lumora.test/202-57.png")) << "the icon size";
  EXPECT_EQ(manager->appChecks, 1) << "a changed bundle identifier has the installed state checked again";
  EXPECT_EQ(video->attribution(), QStringLiteral("Hall")) << "the studio when there is no artist";
  EXPECT_DOUBLE_EQ(video->duration(), 61.5);
  EXPECT_EQ(video->fileSize(), 5000u);
  EXPECT_EQ(unknown->title(), QStringLiteral("Kept"));

  const auto bookOffers = entry(book);
  ASSERT_TRUE(bookOffers);
  ASSERT_TRUE(bookOffers->directOfferToUse());
  EXPECT_TRUE(bookOffers->directOfferToUse()->oneTapBuy()) << "owned: personalised to one tap";
  const auto appOffers = entry(app);
  ASSERT_TRUE(appOffers);
  EXPECT_EQ(buyParametersOf(appOffers->offers()), QStringList{QStringLiteral("id=202")});
  ASSERT_TRUE(appOffers->updateOffer());
  EXPECT_EQ(appOffers->updateOffer()->buyParameters(), QStringLiteral("update=202"));
  EXPECT_EQ(appOffers->updateOffer()->internalVersion(), 9u);
  EXPECT_EQ(appOffers->directOfferToUse(), appOffers->offers().front()) << "the update is not confirmed yet";
  EXPECT_TRUE(entry(video));
  EXPECT_FALSE(entry(unknown));
  EXPECT_FALSE(entry(local));

  // The same answer again changes nothing and checks no application again.
  server->clearRequests();
  refresh({app->objectID()});
  EXPECT_EQ(catalogueCalls().size(), 2);
  EXPECT_EQ(manager->appChecks, 1);
  EXPECT_FALSE(main->hasChanges());
}

// Each row is one material with its own store item, all refreshed in one run.
TEST_F(EDStoreMaterialMetadataRefreshTest, TheStoresMetadataIsWrittenByItsRules) {
  const struct {
    const char *name;
    const char *type;
    const char *attribution; // nullptr: none
    double duration;
    quint64 fileSize;
    const char *record;
    const char *wantAttribution;
    double wantDuration;
    quint64 wantFileSize;
    int registeredOffers; // -1: no entry
  } cases[] = {
      {"an equal artist keeps the attribution, even with a studio", "audio", "Ana", 0, 0,
       R"({"artistName": "Ana", "studio-name": "Hall"})", "Ana", 0, 0, -1},
      {"the studio only where there is no attribution", "audio", "Someone", 0, 0, R"({"studio-name": "Hall"})",
       "Someone", 0, 0, -1},
      {"a duration 0.4 s off is kept", "audio", nullptr, 10.0, 0,
       R"({"offers": [{"offerId": "buy", "buy-params": "a", "media": {"size": 7, "durationMs": 10400}}]})", nullptr,
       10.0, 7, 1},
      {"a duration 0.5 s off is replaced", "audio", nullptr, 10.0, 0,
       R"({"offers": [{"offerId": "buy", "buy-params": "a", "media": {"size": 7, "durationMs": 10500}}]})", nullptr,
       10.5, 7, 1},
      {"offers without a size change neither size nor duration, yet are registered", "video", nullptr, 3.0, 9,
       R"({"offers": [{"offerId": "buy", "buy-params": "a", "media": {"durationMs": 90000}},
                      {"offerId": "rent", "buy-params": "b"}]})",
       nullptr, 3.0, 9, 2},
      {"of several sized offers the last decides", "video", nullptr, 0, 0,
       R"({"offers": [{"offerId": "buy", "buy-params": "a", "media": {"size": 5, "durationMs": 4000}},
                      {"offerId": "rent", "buy-params": "b", "media": {"size": 6, "durationMs": 2000}}]})",
       nullptr, 2.0, 6, 2},
      {"only audio and video take durations", "book", nullptr, 0, 0,
       R"({"offers": [{"offerId": "buy", "buy-params": "a", "media": {"size": 5, "durationMs": 4000}}]})", nullptr, 0,
       5, 1},
  };
  std::vector<std::shared_ptr<EDMaterial>> materials;
  std::vector<NSManagedObjectIDPtr> ids;
  quint64 tarvidID = 500;
  for (const auto &c : cases) {
    ++tarvidID;
    catalogue->addItem({tarvidID, c.type, "Applied", "1.0", 0, false, {}, json(c.record)});
    std::shared_ptr<EDMaterial> m;
    if (QLatin1String(c.type) == QLatin1String("book")) {
      m = material<EDMaterialBook>(c.type, tarvidID);
    } else {
      auto av = material<EDMaterialAV>(c.type, tarvidID);
      av->setDuration(c.duration);
      m = av;
    }
    if (c.attribution) m->setAttribution(QString::fromLatin1(c.attribution));
    m->setFileSize(c.fileSize);
    materials.push_back(m);
  }
  save();
  for (const auto &m : materials)
    ids.push_back(m->objectID());
  refresh(ids);

  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    const auto &m = materials[i];
    EXPECT_EQ(m->title(), QStringLiteral("Applied")) << c.name;
    EXPECT_EQ(m->attribution(), c.wantAttribution ? QString::fromLatin1(c.wantAttribution) : QString()) << c.name;
    if (const auto av = std::dynamic_pointer_cast<EDMaterialAV>(m)) {
      EXPECT_DOUBLE_EQ(av->duration(), c.wantDuration) << c.name;
    }
    EXPECT_EQ(m->fileSize(), c.wantFileSize) << c.name;
    const auto offers = entry(m);
    EXPECT_EQ(offers ? int(offers->offers().size()) : -1, c.registeredOffers) << c.name;
  }
}

// Two materials of one store item in a batch: the later one is refreshed.
TEST_F(EDStoreMaterialMetadataRefreshTest, EachStoreItemReachesOneMaterialOfTheBatch) {
  catalogue->addItem({700, "book", "Shared", "1.0", 0, false, {}, {}});
  auto earlier = material<EDMaterialBook>("book", 700);
  auto later = material<EDMaterialBook>("book", 700);
  save();
  refresh({earlier->objectID(), later->objectID()});
  EXPECT_TRUE(earlier->title().isNull());
  EXPECT_EQ(later->title(), QStringLiteral("Shared"));
}

// A failed lookup changes nothing; a refused personalisation applies the items as found.
TEST_F(EDStoreMaterialMetadataRefreshTest, FailuresOfTheStore) {
  catalogue->addItem({101,
                      "book",
                      "Rivers",
                      "1.0",
                      0,
                      true,
                      {},
                      json(R"({"offers": [{"offerId": "buy", "buy-params": "id=101", "oneTap": false}]})")});
  auto book = material<EDMaterialBook>("book", 101);
  save();

  server->setFault(QString::fromLatin1(FixtureHost::kStore), "GET", QStringLiteral("/lookup"),
                   FixtureFault::withStatus(500).once());
  refresh({book->objectID()});
  EXPECT_TRUE(book->title().isNull());
  EXPECT_FALSE(entry(book));
  EXPECT_EQ(catalogueCalls().size(), 1) << "no personalisation after a failed lookup";

  accounts->signOut(); // the store refuses to personalise without an identity
  refresh({book->objectID()});
  EXPECT_EQ(book->title(), QStringLiteral("Rivers"));
  ASSERT_TRUE(entry(book));
  EXPECT_FALSE(entry(book)->directOfferToUse()->oneTapBuy()) << "the offer as found";
}

TEST_F(EDStoreMaterialMetadataRefreshTest, NothingToLookUpTouchesNoStore) {
  auto local = material<EDMaterialBook>("book", 0);
  save();
  for (const auto &ids : {std::vector<NSManagedObjectIDPtr>{}, std::vector<NSManagedObjectIDPtr>{local->objectID()}})
    refresh(ids);
  EXPECT_TRUE(server->requests().empty());
}

// Cancelled while it waits for the store, the run ends at once, before any answer, and applies
// nothing even when the answer comes.
TEST_F(EDStoreMaterialMetadataRefreshTest, CancellingEndsTheWaitAndAppliesNothing) {
  catalogue->addItem({101,
                      "book",
                      "Rivers",
                      "1.0",
                      0,
                      false,
                      {},
                      json(R"({"offers": [{"offerId": "buy", "buy-params": "id=101"}]})")});
  auto book = material<EDMaterialBook>("book", 101);
  save();
  server->setFault(QString::fromLatin1(FixtureHost::kStore), "GET", QStringLiteral("/lookup"), FixtureFault::delay(20));
  auto operation = std::make_shared<EDStoreMaterialMetadataRefreshOperation>(book->objectID());
  queue->addOperation(operation);
  ASSERT_TRUE(runUntil([&] { return server->pendingCount() == 1; }, 0));
  operation->cancel();
  ASSERT_TRUE(runUntil([&] { return operation->isFinished(); }, 0)) << "no virtual time passed";
  advance(21);
  waitForOtherThreads();
  processEvents();
  EXPECT_TRUE(book->title().isNull());
  EXPECT_FALSE(entry(book));
}

namespace {

EDStoreItemOfferMetadataPtr offer(const char *parameters, quint64 version = 0, bool valid = false) {
  auto made = std::make_shared<EDStoreItemOfferMetadata>();
  made->setBuyParameters(QString::fromLatin1(parameters));
  made->setIsUpdate(version != 0);
  made->setInternalVersion(version);
  made->setValidUpdate(valid);
  return made;
}

} // namespace

// How a refresh registers a record's offers, given what the registry held for the material.
TEST_F(EDStoreMaterialMetadataRefreshTest, TheOfferRegistryRules) {
  const struct {
    const char *name;
    bool hadEntry;
    std::vector<EDStoreItemOfferMetadataPtr> had; // offers added to the entry before
    std::vector<EDStoreItemOfferMetadataPtr> record;
    bool told; // the registry announced a change
    QStringList offers;
    const char *update; // "-": none
    bool updateValid;
    const char *direct; // "-": none
  } cases[] = {
      {"a first refresh makes the entry", false, {}, {offer("a"), offer("b")}, true, {"a", "b"}, "-", false, "-"},
      {"no offers, no entry", false, {}, {}, false, {}, "-", false, "-"},
      {"no offers leave the entry as it was",
       true,
       {offer("a"), offer("u", 3, true)},
       {},
       false,
       {"a"},
       "u",
       true,
       "u"},
      {"the ordinary offers are replaced, the update offer stays",
       true,
       {offer("a"), offer("u", 3, true)},
       {offer("b")},
       true,
       {"b"},
       "u",
       true,
       "u"},
      {"the same version amends the update offer, valid as it was",
       true,
       {offer("u", 3, true)},
       {offer("c"), offer("v", 3)},
       true,
       {"c"},
       "v",
       true,
       "v"},
      {"a new version replaces it, unconfirmed",
       true,
       {offer("u", 3, true)},
       {offer("c"), offer("w", 4)},
       true,
       {"c"},
       "w",
       false,
       "c"},
  };
  std::vector<NSUInteger> tokens;
  int told = 0;
  tokens.push_back(manager->addPurchasePropertiesObserver([&] { ++told; }));
  auto operation = std::make_shared<EDStoreMaterialMetadataRefreshOperation>(std::vector<NSManagedObjectIDPtr>{});
  for (const auto &c : cases) {
    auto m = material<EDMaterialBook>("book", 1);
    save();
    EDMaterialPurchasePropertiesPtr before;
    if (c.hadEntry) {
      before = std::make_shared<EDMaterialPurchaseProperties>();
      before->addOffers(c.had);
      manager->setPurchaseProperties(before, m->objectID());
    }
    told = 0;
    auto record = std::make_shared<EDStoreItemMetadata>();
    if (!c.record.empty()) {
      QVariantList offers;
      for (const auto &o : c.record)
        offers << QVariantMap{{"offerId", o->isUpdate() ? KSItemOfferIdentifierSoftwareUpdate : QStringLiteral("buy")},
                              {"buy-params", o->buyParameters()},
                              {"action-params", o->buyParameters()}};
      record = std::make_shared<EDStoreItemMetadata>(KSItem(QVariantMap{
          {"id", 1}, {"version-external-identifier", c.record.back()->internalVersion()}, {"offers", offers}}));
    }
    operation->refreshPurchasePropertiesForMaterialObjectIDStoreItem(m->objectID(), record);
    EXPECT_EQ(told, c.told ? 1 : 0) << c.name;
    const auto after = entry(m);
    if (!c.hadEntry && !c.told) {
      EXPECT_FALSE(after) << c.name;
      continue;
    }
    ASSERT_TRUE(after) << c.name;
    if (before) {
      EXPECT_EQ(after, before) << c.name << ": the entry is changed in place";
    }
    EXPECT_EQ(buyParametersOf(after->offers()), c.offers) << c.name;
    const auto update = after->updateOffer();
    EXPECT_EQ(update ? update->buyParameters() : QStringLiteral("-"), QLatin1String(c.update)) << c.name;
    if (update) {
      EXPECT_EQ(update->validUpdate(), c.updateValid) << c.name;
    }
    const auto direct = after->directOfferToUse();
    EXPECT_EQ(direct ? direct->buyParameters() : QStringLiteral("-"), QLatin1String(c.direct)) << c.name;
  }
  for (const auto token : tokens)
    manager->removePurchasePropertiesObserver(token);
}

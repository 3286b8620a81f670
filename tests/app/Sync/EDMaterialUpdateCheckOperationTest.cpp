#include "FakeApplicationRegistry.h"
#include "FakeStoreCatalogue.h"
#include "StoreFixtureCatalogue.h"
#include "StoreFixtureTest.h"

#include "CoreData/NSEntityDescription.h"
#include "Device/QVDevice.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialApp.h"
#include "Model/EDMaterialBook.h"
#include "Store/KSStoreThread.h"
#include "Sync/EDMaterialManager.h"
#include "Sync/EDMaterialPurchaseProperties.h"
#include "Sync/EDMaterialUpdateCheckOperation.h"

#include <QJsonDocument>

#include <atomic>

using namespace lumora::test;

namespace {

QVariantMap json(const char *text) { return QJsonDocument::fromJson(text).toVariant().toMap(); }

} // namespace

class EDMaterialUpdateCheckOperationTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    addStoreRoutes(*server, {defaultStoreFixtureAccount()}, catalogue);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    main = EDCourseLibrary::sharedInstance()->libraryMoc();
    EDMaterialManager::setSharedInstance(manager);
  }
  void TearDown() override {
    settle();
    EDMaterialManager::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(nullptr);
    QV::testing::resetDeviceAnswers();
    StoreTest::TearDown();
  }

  void useSystemVersion(const char *version) {
    UIDeviceProfile profile = UIDeviceProfile::current();
    profile.systemVersion = QString::fromLatin1(version);
    useProfile(profile);
    QV::testing::resetDeviceAnswers();
  }

  std::shared_ptr<EDEnhancedCourse> course(const QString &courseID) {
    auto c = NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
    c->setCourseID(courseID);
    return c;
  }
  template <class T>
  std::shared_ptr<T> material(const std::shared_ptr<EDEnhancedCourse> &in, quint64 tarvidID, NSInteger state,
                              const QString &version = QString()) {
    auto m = NSEntityDescription::insertNewObjectForEntityForName<T>(T::entityName, main);
    m->setMaterialType(std::is_same_v<T, EDMaterialApp> ? QStringLiteral("app") : QStringLiteral("book"));
    m->setMaterialID(QStringLiteral("%1-%2").arg(in->courseID()).arg(tarvidID));
    m->setCourse(in);
    m->setTarvidID(tarvidID);
    m->setDownloadState(state);
    if (!version.isNull()) m->setVersion(version);
    NSErrorPtr error;
    EXPECT_TRUE(main->save(&error));
    return m;
  }

  // Runs one check as the manager queues it; its answers come later.
  void check() {
    manager->refreshMaterialUpdates();
    EXPECT_TRUE(runUntil([&] { return manager->checkDownloadedMaterialsQueue()->operationCount() == 0; }));
  }
  // What the store thread still has to deliver (an answer and the one call it may chain), and the
  // registrations it handed to the main thread.
  void settle() {
    auto reached = std::make_shared<std::atomic<bool>>(false);
    platform::performOnStoreThread([reached] { platform::performOnStoreThread([reached] { *reached = true; }); });
    EXPECT_TRUE(runUntil([&] { return reached->load(); }, 0));
    processEvents();
  }
  EDStoreItemOfferMetadataPtr updateOfferOf(const std::shared_ptr<EDMaterial> &m) const {
    const auto properties = manager->purchasePropertiesForMaterialObjectID(m->objectID());
    return properties ? properties->updateOffer() : nullptr;
  }
  // Runs until each material has an update offer, then lets every other answer land.
  void awaitOffers(std::initializer_list<std::shared_ptr<EDMaterial>> materials) {
    EXPECT_TRUE(runUntil(
        [&] {
          return std::all_of(materials.begin(), materials.end(), [&](const auto &m) { return updateOfferOf(m); });
        },
        0));
    settle();
  }

  std::shared_ptr<StoreFixtureCatalogue> catalogue = std::make_shared<StoreFixtureCatalogue>();
  ScopedFake<FakeApplicationRegistry> apps;
  std::shared_ptr<EDMaterialManager> manager = std::make_shared<EDMaterialManager>();
  NSManagedObjectContextPtr main;
};

// Against the store host: an installed application at an older version and a downloaded book with
// a newer edition get update offers; everything else gets none, and an update offer from before
// the check is gone while the ordinary offers stay.
TEST_F(EDMaterialUpdateCheckOperationTest, InstalledAppsAndDownloadedBooksWithNewerVersionsGetUpdateOffers) {
  catalogue->addItem({202, "app", "Atlas", "2.1", 0, false, "2.2",
                      json(R"({"bundleId":"test.atlas","version-external-identifier":9})")});
  catalogue->addItem({303, "app", "Same", "1.0", 0, false, "1.0", json(R"({"bundleId":"test.same"})")});
  catalogue->addItem({404, "app", "Elsewhere", "1.0", 0, false, "1.5", json(R"({"bundleId":"test.elsewhere"})")});
  const auto bookOffers = [](const char *offers) {
    return json((std::string(R"({"offers":)") + offers + "}").c_str());
  };
  catalogue->addItem({501, "book", "Rivers", "", 0, false, "", bookOffers(R"([{"type":"buy","buy-params":"buy=501"},
                                     {"type":"update","publicationVersion":"2","buy-params":"edition=2",
                                      "buyParams":"legacy=2"}])")});
  catalogue->addItem({502, "book", "Same edition", "", 0, false, "",
                      bookOffers(R"([{"type":"update","publicationVersion":"3","buy-params":"edition=3"}])")});
  catalogue->addItem({503, "book", "Numbered edition", "", 0, false, "",
                      bookOffers(R"([{"type":"update","publicationVersion":4,"buy-params":"edition=4"}])")});
  catalogue->addItem({504, "book", "No parameters", "", 0, false, "",
                      bookOffers(R"([{"type":"update","publicationVersion":"5","buy-params":null}])")});
  catalogue->addItem({505, "book", "Only for sale", "", 0, false, "",
                      bookOffers(R"([{"type":"buy","publicationVersion":"6","buy-params":"edition=6"}])")});
  catalogue->addItem({506, "book", "Not downloaded", "", 0, false, "",
                      bookOffers(R"([{"type":"update","publicationVersion":"7","buy-params":"edition=7"}])")});
  apps->install(QStringLiteral("test.atlas"), QStringLiteral("2.1"));
  apps->install(QStringLiteral("test.same"), QStringLiteral("1.0"));
  apps->install(QStringLiteral("test.elsewhere"), QStringLiteral("1.0"));

  const auto biology = course(QStringLiteral("BIO")), history = course(QStringLiteral("HIS"));
  const auto atlas = material<EDMaterialApp>(biology, 202, EDMaterialDownloaded);
  const auto atlasElsewhere = material<EDMaterialApp>(history, 202, EDMaterialNotDownloaded);
  const auto same = material<EDMaterialApp>(biology, 303, EDMaterialDownloaded);
  const auto notDownloadedApp = material<EDMaterialApp>(biology, 404, EDMaterialNotDownloaded);
  const auto rivers = material<EDMaterialBook>(biology, 501, EDMaterialDownloaded, QStringLiteral("1"));
  const auto riversElsewhere = material<EDMaterialBook>(history, 501, EDMaterialNotDownloaded);
  const std::shared_ptr<EDMaterial> unchangedBooks[] = {
      material<EDMaterialBook>(biology, 502, EDMaterialDownloaded, QStringLiteral("3")),
      material<EDMaterialBook>(biology, 503, EDMaterialDownloaded, QStringLiteral("1")),
      material<EDMaterialBook>(biology, 504, EDMaterialDownloaded, QStringLiteral("1")),
      material<EDMaterialBook>(biology, 505, EDMaterialDownloaded, QStringLiteral("1")),
      material<EDMaterialBook>(biology, 506, EDMaterialNotDownloaded, QStringLiteral("1"))};

  auto stale = std::make_shared<EDStoreItemOfferMetadata>();
  stale->setIsUpdate(true);
  stale->setValidUpdate(true);
  stale->setBuyParameters(QStringLiteral("old"));
  auto buy = std::make_shared<EDStoreItemOfferMetadata>();
  buy->setBuyParameters(QStringLiteral("buy=303"));
  auto known = std::make_shared<EDMaterialPurchaseProperties>();
  known->addOffers({stale, buy});
  manager->setPurchaseProperties(known, same->objectID());

  for (const char *os : {"8.4", "7.1"}) {
    SCOPED_TRACE(os);
    useSystemVersion(os);
    check();
    awaitOffers({atlas, rivers, riversElsewhere});

    const auto app = updateOfferOf(atlas);
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->isValidUpdate());
    EXPECT_EQ(app->buyParameters(), QStringLiteral("id=202&version=2.2"));
    EXPECT_EQ(app->internalVersion(), 9u);
    EXPECT_EQ(manager->purchasePropertiesForMaterialObjectID(atlas->objectID())->directOfferToUse(), app);
    EXPECT_FALSE(updateOfferOf(atlasElsewhere)) << "an application material that is not downloaded";
    EXPECT_FALSE(updateOfferOf(notDownloadedApp));
    EXPECT_FALSE(updateOfferOf(same)) << "cleared when the check started";
    EXPECT_EQ(known->offers().size(), 1u) << "ordinary offers stay";

    const auto book = updateOfferOf(rivers);
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->isValidUpdate());
    EXPECT_TRUE(book->oneTapBuy());
    EXPECT_EQ(book->priceString(), QStringLiteral("UPDATE"));
    EXPECT_EQ(book->buyParameters(), os[0] == '8' ? QStringLiteral("edition=2") : QStringLiteral("legacy=2"));
    EXPECT_EQ(updateOfferOf(riversElsewhere), book) << "every material of the store item shares the offer";
    for (const auto &m : unchangedBooks)
      EXPECT_FALSE(updateOfferOf(m)) << m->materialID().toStdString();
  }

  // The book lookup goes out without the store identity.
  bool lookedUpBooks = false;
  for (const auto &request : server->requests())
    if (request.path == QLatin1String("/lookup") && request.query.contains(QLatin1String("501"))) {
      lookedUpBooks = true;
      EXPECT_TRUE(request.tls);
      EXPECT_TRUE(request.header("X-Store-DSID").isEmpty());
    }
  EXPECT_TRUE(lookedUpBooks);
}

// An update item is offered only when its record has exactly one offer.
TEST_F(EDMaterialUpdateCheckOperationTest, AnUpdateItemWithSeveralOffersIsSkipped) {
  const auto biology = course(QStringLiteral("BIO"));
  const auto one = material<EDMaterialApp>(biology, 202, EDMaterialDownloaded);
  const auto two = material<EDMaterialApp>(biology, 303, EDMaterialDownloaded);
  const auto update = [](const char *id) {
    return QVariantMap{{QStringLiteral("offerId"), KSItemOfferIdentifierSoftwareUpdate},
                       {QStringLiteral("action-params"), QStringLiteral("id=%1").arg(QLatin1String(id))}};
  };
  const std::vector<KSItemPtr> items{
      std::make_shared<KSItem>(
          QVariantMap{{QStringLiteral("id"), 202}, {QStringLiteral("offers"), QVariantList{update("202")}}}),
      std::make_shared<KSItem>(QVariantMap{{QStringLiteral("id"), 303},
                                           {QStringLiteral("offers"), QVariantList{update("303"), update("303")}}})};
  const auto operation = std::make_shared<EDMaterialUpdateCheckOperation>();
  operation->handleAppUpdatesResponse(std::make_shared<KSSoftwareUpdatesResponse>(items, nullptr));
  processEvents();
  ASSERT_TRUE(updateOfferOf(one));
  EXPECT_EQ(updateOfferOf(one)->buyParameters(), QStringLiteral("id=202"));
  EXPECT_FALSE(updateOfferOf(two));
}

class EDMaterialUpdateCheckFakeStoreTest : public EDMaterialUpdateCheckOperationTest {
protected:
  void SetUp() override {
    EDMaterialUpdateCheckOperationTest::SetUp();
    QString error;
    ASSERT_TRUE(store->load(R"({"items":[
        {"id":"202","kind":"app","bundleId":"test.atlas","version":"2.1","updateVersion":"2.2"},
        {"id":"501","kind":"book","offers":[{"type":"update","publicationVersion":"2","buy-params":"edition=2"}]}]})",
                            &error))
        << error.toStdString();
    apps->install(QStringLiteral("test.atlas"), QStringLiteral("2.1"));
    const auto biology = course(QStringLiteral("BIO"));
    atlas = material<EDMaterialApp>(biology, 202, EDMaterialDownloaded);
    rivers = material<EDMaterialBook>(biology, 501, EDMaterialDownloaded, QStringLiteral("1"));
  }

  ScopedFake<FakeStoreCatalogue> store;
  std::shared_ptr<EDMaterial> atlas, rivers;
};

// A failed software-update request or book lookup leaves out the offers of its kind only.
TEST_F(EDMaterialUpdateCheckFakeStoreTest, AFailedRequestLeavesOutItsKindOfOffer) {
  const auto failure = NSError::errorWithDomain(KSCatalogueErrorDomain, KSCatalogueErrorBadAnswer, {});
  store->setFailure(QStringLiteral("software-updates"), failure);
  check();
  awaitOffers({rivers});
  EXPECT_FALSE(updateOfferOf(atlas));

  store->setFailure(QStringLiteral("software-updates"), nullptr);
  store->setFailure(QStringLiteral("lookup"), failure);
  check();
  settle();
  EXPECT_FALSE(updateOfferOf(rivers)) << "cleared by the second check and not registered again";
  EXPECT_FALSE(updateOfferOf(atlas)) << "the application update needs a lookup as well";

  store->setFailure(QStringLiteral("lookup"), nullptr);
  check();
  awaitOffers({atlas, rivers});
}

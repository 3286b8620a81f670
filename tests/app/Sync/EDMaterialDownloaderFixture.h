#pragma once
// What the material downloader's tests share: a fresh course library, a downloader over the fake
// download manager, doubles of the material manager and the reporter that record their calls,
// the notifications the downloader posts, and the fixture server for the redirect probes.

#include "FakeContentCacheLocator.h"
#include "FakeDownloadManager.h"
#include "StoreFixtureTest.h"

#include "CoreData/NSEntityDescription.h"
#include "Device/QVDevice.h"
#include "Foundation/NSNotificationCenter.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialApp.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDMaterialImage.h"
#include "Model/EDMaterialLink.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialManager.h"
#include "Sync/EDMaterialReporter.h"

#include <QStringList>

namespace lumora::test {

class MaterialManagerRecorder : public EDMaterialManager {
public:
  EDMaterialPurchasePropertiesPtr purchasePropertiesForMaterialObjectID(const NSManagedObjectIDPtr &) const override {
    return properties;
  }
  void refreshMaterialUpdates() override { calls << QStringLiteral("updates"); }
  void refreshStoreMetadataForMaterial(const NSManagedObjectIDPtr &) override { calls << QStringLiteral("metadata"); }
  void computeAssetIDForMaterialObjectID(const NSManagedObjectIDPtr &) override { calls << QStringLiteral("assetID"); }
  void updateMaterialLocalURL(const QString &url, quint64 pid, const QString &assetID) override {
    calls << QStringLiteral("localURL %1 %2 %3").arg(url.isNull() ? QStringLiteral("nil") : url).arg(pid).arg(assetID);
  }
  void fetchAndNotifyImageForMaterialObjectID(const NSManagedObjectIDPtr &, const QVImageCachePtr &) override {
    calls << QStringLiteral("image");
  }

  EDMaterialPurchasePropertiesPtr properties;
  QStringList calls;
};

// A confirmed update offer, as the update check registers it.
inline EDStoreItemOfferMetadataPtr updateOffer(const QString &buyParameters) {
  auto offer = std::make_shared<EDStoreItemOfferMetadata>();
  offer->setIsUpdate(true);
  offer->setValidUpdate(true);
  offer->setBuyParameters(buyParameters);
  return offer;
}

// Offers of one ordinary offer.
inline EDMaterialPurchasePropertiesPtr propertiesWithOffer(const QString &buyParameters) {
  auto offer = std::make_shared<EDStoreItemOfferMetadata>();
  offer->setBuyParameters(buyParameters);
  auto properties = std::make_shared<EDMaterialPurchaseProperties>();
  properties->addOffer(offer);
  return properties;
}

class ReporterRecorder : public EDMaterialReporter {
public:
  void sendDownloadReportingForMaterial(const std::shared_ptr<EDMaterial> &m) override {
    pings << "download " + m->materialID();
  }
  void sendAutoDownloadReportingForMaterial(const std::shared_ptr<EDMaterial> &m) override {
    pings << "auto " + m->materialID();
  }
  QStringList pings;
};

struct PostedNotification {
  QString name;
  QString objectText; // a value object's text; "downloader" for the downloader itself
  QVariantMap userInfo;
};

class MaterialDownloaderTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    QV::testing::resetDeviceAnswers();
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    main = EDCourseLibrary::sharedInstance()->libraryMoc();
    EDMaterialManager::setSharedInstance(manager);
    EDMaterialReporter::setSharedInstance(reporter);
    makeDownloader();
    EDMaterialDownloader::setMediaLibrarySyncScheduler([this](double seconds) { mediaSyncs.push_back(seconds); });
    for (const QString &name : {kEDMaterialDownloadDidUpdateNotification, kEDDownloadManagerFailedNotification,
                                kEDMaterialManagerMaterialDisplayChangedNotification})
      NSNotificationCenter::defaultCenter()->addObserver(
          this,
          [this](const NSNotification &n) {
            const bool fromDownloader = n.object().identity() == downloader.get();
            posted.push_back({n.name(),
                              fromDownloader ? QStringLiteral("downloader") : n.object().valueObject().toString(),
                              n.userInfo()});
          },
          name);
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    processEvents();
    EDMaterialDownloader::setSharedInstance(nullptr);
    downloader.reset();
    EDMaterialDownloader::setMediaLibrarySyncScheduler({});
    EDEnhancedCourseSync::setAutoDownloadHandler({});
    EDMaterialReporter::setSharedInstance(nullptr);
    EDMaterialManager::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(nullptr);
    QV::testing::resetDeviceAnswers();
    StoreServerTest::TearDown();
  }

  // A new downloader over a new fake manager (as after a restart, when `keepJobs` hands over the
  // old manager's jobs).
  void makeDownloader(bool keepJobs = false) {
    const auto jobs = keepJobs && fake ? fake->downloads() : std::vector<KSDownloadPtr>();
    EDMaterialDownloader::setSharedInstance(nullptr);
    downloader = EDMaterialDownloader::makeWithManagerFactory([this](const KSDownloadManagerOptions &options) {
      fake = std::make_shared<FakeDownloadManager>(options);
      return fake;
    });
    for (const auto &job : jobs)
      fake->insertDownload(job);
    EDMaterialDownloader::setSharedInstance(downloader);
  }

  std::shared_ptr<EDEnhancedCourse> enhancedCourse(const QString &courseID = QStringLiteral("C1")) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
    course->setCourseID(courseID);
    course->setLongName(QStringLiteral("Biology"));
    course->setInstitutionName(QStringLiteral("State University"));
    return course;
  }
  std::shared_ptr<EDLegacyCourse> legacyCourse(const QString &feedURL, NSInteger hidden) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, main);
    course->setCourseID(QStringLiteral("L1"));
    course->setFeedURL(feedURL);
    course->setFeedURLID(EDUtil::feedURLIDFromFeedURLString(feedURL));
    course->setLongName(QStringLiteral("Subscribed Podcast"));
    course->setCoverArtURL(QStringLiteral("http://feeds.other.test/art.png"));
    course->setHidden(hidden);
    return course;
  }

  // A material of the entity its type names, with a download URL, saved.
  std::shared_ptr<EDMaterial> material(const QString &type, const std::shared_ptr<EDBaseCourse> &course,
                                       const QString &materialID = QStringLiteral("M1")) {
    static const QHash<QString, QString> entities{{QStringLiteral("video"), EDMaterialAV::entityName},
                                                  {QStringLiteral("audio"), EDMaterialAV::entityName},
                                                  {QStringLiteral("document"), EDMaterialDocument::entityName},
                                                  {QStringLiteral("image"), EDMaterialImage::entityName},
                                                  {QStringLiteral("book"), EDMaterialBook::entityName},
                                                  {QStringLiteral("app"), EDMaterialApp::entityName},
                                                  {QStringLiteral("link"), EDMaterialLink::entityName}};
    auto m = std::dynamic_pointer_cast<EDMaterial>(
        NSEntityDescription::insertNewObjectForEntityForName(entities.value(type), main));
    m->setMaterialType(type);
    m->setMaterialID(materialID);
    m->setTitle(QStringLiteral("Lecture"));
    // A host no caching server serves: the job goes to the manager at once.
    m->setDownloadURL(QStringLiteral("https://files.other.test/files/") + materialID);
    if (course) m->setCourse(course);
    save();
    return m;
  }
  void save() {
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
  }

  // One walk of the job list, with everything it handed to the main thread done.
  void walk() {
    const int before = downloader->completedQueueWalks();
    downloader->processDownloadQueue();
    ASSERT_TRUE(runUntil([&] { return downloader->completedQueueWalks() > before; }, 0));
    processEvents();
  }
  // The job the downloader queued last.
  KSDownloadPtr lastAdded() const {
    const auto added = fake->addedDownloads();
    return added.empty() ? nullptr : added.back();
  }
  static QString destination(const KSDownloadPtr &job) {
    const auto assets = job->assetsForType(KSDownloadAssetTypeMedia);
    return assets.empty() ? QString()
                          : assets.front()->valueForProperty(KSDownloadAssetPropertyDestinationURL).toString();
  }
  int postedCount(const QString &name) const {
    return int(
        std::count_if(posted.begin(), posted.end(), [&](const PostedNotification &n) { return n.name == name; }));
  }

  // Downloads from the media hosts ask it first; it finds no caching server.
  ScopedFake<FakeContentCacheLocator> locator;
  NSManagedObjectContextPtr main;
  std::shared_ptr<MaterialManagerRecorder> manager = std::make_shared<MaterialManagerRecorder>();
  std::shared_ptr<ReporterRecorder> reporter = std::make_shared<ReporterRecorder>();
  std::shared_ptr<FakeDownloadManager> fake;
  EDMaterialDownloaderPtr downloader;
  std::vector<double> mediaSyncs;
  std::vector<PostedNotification> posted;
};

} // namespace lumora::test

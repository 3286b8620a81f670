#include "EDMaterialDownloaderFixture.h"
#include "FakeRestrictions.h"

#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Library/EDUtil.h"
#include "Services/ServiceRegistry.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/_UIAlertWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <thread>

using namespace lumora::test;

namespace {

void touch(const QString &path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

using EDMaterialDownloaderTest = MaterialDownloaderTest;

TEST_F(EDMaterialDownloaderTest, KindsFollowTypeAndWhetherTheMediaLibraryTakesTheItem) {
  auto enhanced = enhancedCourse();
  auto storeCourse = enhancedCourse(QStringLiteral("C2"));
  storeCourse->setTarvidID(77);
  storeCourse->setFeedURL(QStringLiteral("http://feeds.other.test/c2.xml"));
  struct Case {
    const char *type;
    int setup; // 0 plain, 1 podcast episode, 2 upload of a course with a feed
    QString kind;
  } cases[] = {
      {"video", 0, KSDownloadKindDocument},
      {"video", 1, KSDownloadKindVideoPodcast},
      {"video", 2, KSDownloadKindVideoPodcast},
      {"audio", 0, KSDownloadKindDocument},
      {"audio", 1, KSDownloadKindPodcast},
      {"audio", 2, KSDownloadKindPodcast},
      {"document", 0, KSDownloadKindDocument},
      {"image", 0, KSDownloadKindDocument},
      {"book", 0, KSDownloadKindEBook},
      {"app", 0, QString()},
      {"link", 0, QString()},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.setup));
    auto m = material(QString::fromLatin1(c.type), c.setup == 2 ? storeCourse : enhanced, QString::number(++n));
    if (c.setup == 1) m->setPodcastID(5);
    if (c.setup == 2) m->setOrigin(QStringLiteral("upload"));
    EXPECT_EQ(EDMaterialDownloader::downloadKindForMaterial(m), c.kind);
  }
  EXPECT_EQ(EDMaterialDownloader::validDownloadKinds().size(), 10);
  const auto options = fake->options();
  EXPECT_EQ(options.downloadKinds(), EDMaterialDownloader::validDownloadKinds());
  EXPECT_EQ(options.persistenceIdentifier(), QStringLiteral("com.zelvar.lumora"));
  EXPECT_FALSE(options.shouldFilterExternalOriginatedDownloads());
}

TEST_F(EDMaterialDownloaderTest, DocumentJobsAreStoreRequestsDeliveredUnderAFreshNameInTheCourseFolder) {
  const QString folder = QV::applicationDocumentsDirectory() + QStringLiteral("/C1");
  touch(folder + QStringLiteral("/Lecture.pdf"));
  touch(folder + QStringLiteral("/Lecture-1.pdf"));
  touch(folder + QStringLiteral("/Notes"));
  struct Case {
    QString target, courseID, destination; // null destination: none set
  } cases[] = {
      {QStringLiteral("Lecture.pdf"), QStringLiteral("C1"), folder + QStringLiteral("/Lecture-2.pdf")},
      {QStringLiteral("Notes"), QStringLiteral("C1"), folder + QStringLiteral("/Notes-1.")},
      {QStringLiteral("Fresh.pdf"), QStringLiteral("C1"), folder + QStringLiteral("/Fresh.pdf")},
      {QStringLiteral(" \t"), QStringLiteral("C1"), QString()},
      // Names from the server that would leave the course folder get no destination.
      {QStringLiteral("../escape.pdf"), QStringLiteral("C1"), QString()},
      {QStringLiteral("a/b.pdf"), QStringLiteral("C1"), QString()},
      {QStringLiteral("x.pdf"), QStringLiteral(".."), QString()},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.target.toStdString() + " in " + c.courseID.toStdString());
    auto m = material(QStringLiteral("document"), enhancedCourse(c.courseID), QString::number(++n));
    m->setTargetFilename(c.target);
    m->setTitle(QStringLiteral("  Week 1\n"));
    m->setFileSize(1234);
    save();
    downloader->addDownloadWithMaterial(m, false);
    const auto job = lastAdded();
    ASSERT_TRUE(job);
    ASSERT_EQ(fake->addedDownloads().size(), size_t(n));
    EXPECT_EQ(m->downloadState(), EDMaterialDownloadQueued) << "queued with or without a destination";
    EXPECT_EQ(m->downloadID(), job->persistentIdentifier());
    EXPECT_EQ(job->valueForProperty(KSDownloadPropertyKind).toString(), KSDownloadKindDocument);
    EXPECT_EQ(job->valueForProperty(KSDownloadPropertyTitle).toString(), QStringLiteral("Week 1"));
    EXPECT_EQ(job->valueForProperty(KSDownloadPropertyDocumentTargetIdentifier).toString(),
              NSBundle::mainBundle()->bundleIdentifier());
    const auto asset = job->assetsForType(KSDownloadAssetTypeMedia).front();
    EXPECT_TRUE(asset->requestProperties().isCorvaneStoreRequest());
    EXPECT_EQ(asset->URL().absoluteString(), m->downloadURL());
    EXPECT_EQ(asset->valueForProperty(KSDownloadAssetPropertyBytesTotal).toULongLong(), 1234u);
    const QString expected =
        c.destination.isNull() ? QString() : NSURL::fileURLWithPath(c.destination, false).absoluteString();
    EXPECT_EQ(destination(job), expected);
  }
  EXPECT_EQ(reporter->pings.size(), n);
  EXPECT_EQ(reporter->pings.front(), QStringLiteral("download 1"));
}

// Both jobs wait on the caching-server lookup, so neither is the manager's yet when the second
// picks its name.
TEST_F(EDMaterialDownloaderTest, TwoDocumentsOfOneNameQueuedTogetherGetTwoNames) {
  auto course = enhancedCourse();
  auto first = material(QStringLiteral("document"), course, QStringLiteral("1"));
  auto second = material(QStringLiteral("document"), course, QStringLiteral("2"));
  for (const auto &m : {first, second}) {
    m->setTargetFilename(QStringLiteral("Handout.pdf"));
    m->setDownloadURL(QStringLiteral("https://cdn1.lumora-cdn.test/files/") + m->materialID());
  }
  save();
  ASSERT_TRUE(EDMaterialDownloader::isCacheableDownloadWithURL(NSURL::URLWithString(first->downloadURL())));
  downloader->addDownloadWithMaterial(first, false);
  downloader->addDownloadWithMaterial(second, true);
  EXPECT_EQ(first->downloadState(), EDMaterialDownloadQueued) << "queued before the lookup answers";
  ASSERT_TRUE(runUntil([&] { return fake->addedDownloads().size() == 2; }, 0));
  QStringList names;
  for (const auto &job : fake->addedDownloads())
    names << NSURL::URLWithString(destination(job)).lastPathComponent();
  names.sort();
  EXPECT_EQ(names, QStringList({QStringLiteral("Handout-1.pdf"), QStringLiteral("Handout.pdf")}));
  EXPECT_EQ(reporter->pings, QStringList({QStringLiteral("download 1"), QStringLiteral("auto 2")}));
}

TEST_F(EDMaterialDownloaderTest, EpisodeJobsDescribeTheirCollectionAndListEpisodesOfEnhancedCourses) {
  struct Case {
    const char *name;
    int legacyHidden; // -1: no legacy course of the feed
    bool listed;
    QString collection;
    size_t artwork;
  } cases[] = {
      {"no legacy course of the feed", -1, true, QStringLiteral("Bio Podcast"), 0},
      {"the user subscribes to the feed", 0, false, QStringLiteral("Subscribed Podcast"), 1},
      {"a placeholder course of the feed", 2, true, QStringLiteral("Subscribed Podcast"), 1},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString feed = QStringLiteral("http://feeds.other.test/podcasts/bio%1.xml").arg(n + 1);
    QFile::remove(QV::applicationDocumentsDirectory() + QStringLiteral("/epsdViaEnhanced.plist"));
    makeDownloader();
    if (c.legacyHidden >= 0) legacyCourse(feed, c.legacyHidden);
    auto m = material(QStringLiteral("audio"), enhancedCourse(), QString::number(++n));
    m->setPodcastID(9);
    m->setPodcastName(QStringLiteral("Bio Podcast"));
    m->setPodcastFeedURL(feed);
    m->setPodcastFeedURLID(EDUtil::feedURLIDFromFeedURLString(feed));
    m->setTitle(QStringLiteral(" Cells\n"));
    m->setAttribution(QStringLiteral("Dr. Ames"));
    m->setPodcastIsLumora(true);
    save();
    downloader->addDownloadWithMaterial(m, false);
    const auto job = lastAdded();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->valueForProperty(KSDownloadPropertyKind).toString(), KSDownloadKindPodcast);
    EXPECT_EQ(job->valueForProperty(KSDownloadPropertyCollectionName).toString(), c.collection);
    EXPECT_EQ(job->valueForProperty(KSDownloadPropertyPodcastFeedURL).toString(), feed);
    EXPECT_EQ(job->valueForProperty(KSDownloadPropertyPodcastEpisodeGUID).toString(), QStringLiteral(" Cells\n"))
        << "the untrimmed title stands in for a missing GUID";
    EXPECT_EQ(job->valueForProperty(KSDownloadPropertyTitle).toString(), QStringLiteral("Cells"));
    EXPECT_EQ(job->valueForProperty(KSDownloadPropertyPodcastType).toString(), KSDownloadPodcastTypeLumora);
    EXPECT_EQ(job->valueForProperty(KSDownloadPropertyArtistName).toString(), QStringLiteral("Dr. Ames"));
    EXPECT_EQ(job->valueForProperty(KSDownloadPropertyComposerName).toString(), QStringLiteral("State University"));
    EXPECT_EQ(job->assetsForType(KSDownloadAssetTypeArtwork).size(), c.artwork);
    EXPECT_EQ(downloader->podcastDownloadsFromEnhanced().contains(m->getLegacyMaterialID()), c.listed);
    // The list is on disk, whole, and a new downloader reads it back.
    makeDownloader();
    EXPECT_EQ(downloader->podcastDownloadsFromEnhanced().contains(m->getLegacyMaterialID()), c.listed);
  }
}

TEST_F(EDMaterialDownloaderTest, AnUnreadableEpisodeListStartsEmptyAndARemovalIsWritten) {
  const QString path = QV::applicationDocumentsDirectory() + QStringLiteral("/epsdViaEnhanced.plist");
  QDir().mkpath(QV::applicationDocumentsDirectory());
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a property list");
  }
  makeDownloader();
  EXPECT_TRUE(downloader->podcastDownloadsFromEnhanced().isEmpty());

  NSErrorPtr error;
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(
      QVariantMap{{QStringLiteral("a"), true}, {QStringLiteral("b"), true}}, path, NSPropertyListXMLFormat_v1_0, true,
      &error));
  makeDownloader();
  downloader->removePodcastDownloadFromEnhanced(QStringLiteral("a"));
  EXPECT_EQ(NSPropertyListSerialization::propertyListWithContentsOfFile(path).toMap(),
            QVariantMap({{QStringLiteral("b"), true}}));
}

TEST_F(EDMaterialDownloaderTest, EpisodesWithoutCollectionAreNotQueuedButStillAnnounced) {
  auto m = material(QStringLiteral("book"), enhancedCourse());
  downloader->addDownloadWithMaterial(m, false);
  EXPECT_TRUE(fake->addedDownloads().empty());
  EXPECT_EQ(m->downloadState(), EDMaterialNotDownloaded);
  EXPECT_TRUE(reporter->pings.isEmpty());
  ASSERT_EQ(postedCount(kEDMaterialManagerMaterialDisplayChangedNotification), 1);
  EXPECT_EQ(posted.back().objectText, m->objectID()->URIRepresentation().absoluteString());
}

TEST_F(EDMaterialDownloaderTest, RefusedStartsLeaveTheMaterialAlone) {
  ScopedFake<FakeRestrictions> restrictions;
  auto course = enhancedCourse();
  struct Case {
    const char *name;
    std::function<void(const std::shared_ptr<EDMaterial> &)> setup;
  } cases[] = {
      {"no download URL", [](auto &m) { m->setDownloadURL(QString()); }},
      {"already queued", [](auto &m) { m->setDownloadState(EDMaterialDownloadQueued); }},
      {"downloaded, not an upload", [](auto &m) { m->setDownloadState(EDMaterialDownloaded); }},
      {"an unparsable URL", [](auto &m) { m->setDownloadURL(QStringLiteral("http://bad host/x")); }},
      {"explicit while restricted",
       [&restrictions](auto &m) {
         m->setIsExplicit(true);
         restrictions->setValue(platform::kRestrictionExplicitContent, platform::kRestrictionRestricted);
       }},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto m = material(QStringLiteral("document"), course, QString::number(++n));
    c.setup(m);
    save();
    const NSInteger state = m->downloadState();
    downloader->addDownloadWithMaterial(m, false);
    EXPECT_TRUE(fake->addedDownloads().empty());
    EXPECT_EQ(m->downloadState(), state);
  }
  EXPECT_TRUE(posted.empty());
}

TEST_F(EDMaterialDownloaderTest, AStartFromAnotherThreadHopsToTheMainThreadOnlyWhileOnline) {
  auto m = material(QStringLiteral("document"), enhancedCourse());
  auto id = m->objectID();
  const auto startElsewhere = [&] {
    // The other thread reads its own copy of the material, as a sync operation would.
    std::thread([&] {
      auto context = EDCourseLibrary::sharedInstance()->libraryDb()->newManagedObjectContext();
      NSErrorPtr error;
      auto copy = std::dynamic_pointer_cast<EDMaterial>(context->existingObjectWithID(id, &error));
      ASSERT_TRUE(copy);
      downloader->addDownloadWithMaterial(copy, true);
    }).join();
  };
  platform::setNetworkStatus(0);
  startElsewhere();
  processEvents();
  EXPECT_TRUE(fake->addedDownloads().empty());

  platform::setNetworkStatus(1);
  startElsewhere();
  EXPECT_TRUE(fake->addedDownloads().empty()) << "not on the calling thread";
  processEvents();
  ASSERT_EQ(fake->addedDownloads().size(), 1u);
  EXPECT_EQ(m->downloadState(), EDMaterialDownloadQueued);
  EXPECT_EQ(reporter->pings, QStringList{QStringLiteral("auto M1")});
}

TEST_F(EDMaterialDownloaderTest, TheCourseSyncsAutomaticDownloadsReachTheDownloader) {
  auto m = material(QStringLiteral("document"), enhancedCourse());
  const auto handler = EDEnhancedCourseSync::autoDownloadHandler();
  ASSERT_TRUE(handler);
  handler(m->objectID());
  processEvents();
  ASSERT_EQ(fake->addedDownloads().size(), 1u);
  EXPECT_EQ(reporter->pings, QStringList{QStringLiteral("auto M1")});
}

// Redirect probes of uploaded items, against the fixture's upload host.
TEST_F(EDMaterialDownloaderTest, UploadsAreProbedAndQueuedForWhereTheirAddressLeads) {
  const QString pod = QString::fromLatin1(FixtureHost::kTeacherPod);
  const QString storage = QStringLiteral("https://cdn1.lumora-cdn.test/storage/file.mp4");
  struct Case {
    const char *name;
    int status;
    bool redirects;
  } cases[] = {
      {"302 to the storage address", 302, true},
      {"300 counts as a redirect", 300, true},
      {"200 at its own address", 200, false},
      {"404 is a final answer", 404, false},
  };
  server->route(QString::fromLatin1(FixtureHost::kMedia), "GET", "/storage/file.mp4",
                HTTPScriptedResponse::text(200, QByteArray(4096, 'x'), "video/mp4"));
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = QStringLiteral("/uploads/%1").arg(++n);
    auto answer = HTTPScriptedResponse::text(c.status, "body", "text/plain");
    if (c.redirects) answer.withHeader("Location", storage.toUtf8());
    server->route(pod, "GET", path, answer);
    auto m = material(QStringLiteral("document"), enhancedCourse(), QString::number(n));
    m->setOrigin(QStringLiteral("upload"));
    m->setDownloadURL(QStringLiteral("https://") + pod + path);
    if (n == 1) m->setDownloadState(EDMaterialDownloaded); // a downloaded upload is fetched again
    save();
    const size_t before = fake->addedDownloads().size();
    downloader->addDownloadWithMaterial(m, false);
    EXPECT_EQ(m->downloadState(), EDMaterialDownloadRequested);
    EXPECT_EQ(fake->addedDownloads().size(), before) << "the job waits for the probe";
    ASSERT_TRUE(runUntil([&] { return fake->addedDownloads().size() > before; }, 0));
    processEvents();
    const auto job = lastAdded();
    EXPECT_EQ(job->assetsForType(KSDownloadAssetTypeMedia).front()->URL().absoluteString(),
              c.redirects ? storage : m->downloadURL());
    EXPECT_EQ(m->downloadState(), EDMaterialDownloadQueued);
    EXPECT_EQ(m->downloadID(), job->persistentIdentifier());
  }
  EXPECT_TRUE(server->requestsTo(QString::fromLatin1(FixtureHost::kMedia)).empty()) << "the probe never loads the file";
}

TEST_F(EDMaterialDownloaderTest, AFailedProbeResetsItsMaterial) {
  const QString pod = QString::fromLatin1(FixtureHost::kTeacherPod);
  server->route(pod, "GET", "/uploads/lost", HTTPScriptedResponse::text(200, "x"));
  server->setFault(pod, "GET", "/uploads/lost", FixtureFault::drop());
  auto m = material(QStringLiteral("document"), enhancedCourse());
  m->setOrigin(QStringLiteral("upload"));
  m->setDownloadURL(QStringLiteral("https://") + pod + QStringLiteral("/uploads/lost"));
  save();
  downloader->addDownloadWithMaterial(m, false);
  ASSERT_EQ(m->downloadState(), EDMaterialDownloadRequested);
  ASSERT_TRUE(runUntil([&] { return m->downloadState() != EDMaterialDownloadRequested; }, 0));
  EXPECT_EQ(m->downloadState(), EDMaterialNotDownloaded);
  EXPECT_TRUE(fake->addedDownloads().empty());

  // Forgotten: the next start probes again.
  server->clearFaults();
  server->route(pod, "GET", "/uploads/lost",
                HTTPScriptedResponse::text(302, "").withHeader("Location", "https://cdn1.lumora-cdn.test/x"));
  downloader->addDownloadWithMaterial(m, false);
  ASSERT_TRUE(runUntil([&] { return !fake->addedDownloads().empty(); }, 0));
  EXPECT_EQ(m->downloadState(), EDMaterialDownloadQueued);
}

// An upload whose job has no collection to go into (a book of a course without a feed) is dropped
// after its probe: it goes back to what it was, not downloading, so a later start probes again.
TEST_F(EDMaterialDownloaderTest, AnUploadWhoseJobIsDroppedIsNotLeftRequested) {
  const QString pod = QString::fromLatin1(FixtureHost::kTeacherPod);
  server->route(pod, "GET", "/uploads/book", HTTPScriptedResponse::text(200, "x"));
  for (const bool wasDownloaded : {false, true}) {
    SCOPED_TRACE(wasDownloaded ? "downloaded before" : "never downloaded");
    auto m = material(QStringLiteral("book"), enhancedCourse(), wasDownloaded ? QStringLiteral("2") : QStringLiteral("1"));
    m->setOrigin(QStringLiteral("upload"));
    m->setDownloadURL(QStringLiteral("https://") + pod + QStringLiteral("/uploads/book"));
    if (wasDownloaded) m->setAssetLocalURL(QStringLiteral("file:///books/salt-marshes.epub"));
    save();
    downloader->addDownloadWithMaterial(m, false);
    ASSERT_EQ(m->downloadState(), EDMaterialDownloadRequested);
    ASSERT_TRUE(runUntil([&] { return m->downloadState() != EDMaterialDownloadRequested; }, 0));
    EXPECT_EQ(m->downloadState(), wasDownloaded ? EDMaterialDownloaded : EDMaterialNotDownloaded);
    EXPECT_FALSE(m->isDownloading());
    EXPECT_TRUE(fake->addedDownloads().empty());
  }
}

// Cancelling.
TEST_F(EDMaterialDownloaderTest, CancellingAJobResetsItsMaterialAndAsksForFreshOffers) {
  struct Case {
    const char *type, *origin;
    bool failCancel, checksUpdates;
  } cases[] = {
      {"document", "upload", false, false},
      {"app", "store", false, true},
      {"book", "store", true, true},
      {"book", "upload", false, false},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.origin);
    manager->calls.clear();
    fake->setCancelError(c.failCancel ? NSError::errorWithDomain(QStringLiteral("test"), 1) : nullptr);
    auto m = material(QString::fromLatin1(c.type), enhancedCourse(), QString::number(++n));
    m->setOrigin(QString::fromLatin1(c.origin));
    auto job = std::make_shared<KSDownload>();
    fake->insertDownload(job);
    m->setDownloadID(job->persistentIdentifier());
    m->setDownloadState(EDMaterialDownloading);
    save();
    downloader->cancelDownloadForMaterial(m);
    EXPECT_TRUE(fake->canceledIdentifiers().contains(job->persistentIdentifier()));
    EXPECT_EQ(job->downloadPhaseIdentifier() == KSDownloadPhaseCanceled, !c.failCancel);
    EXPECT_EQ(m->downloadState(), EDMaterialNotDownloaded) << "reset even when the cancel fails";
    EXPECT_FALSE(m->valueForKey(QStringLiteral("downloadID")).isValid());
    QStringList expected;
    if (c.checksUpdates) expected << QStringLiteral("updates");
    expected << QStringLiteral("metadata");
    EXPECT_EQ(manager->calls, expected);
    processEvents();
    const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
    EXPECT_EQ(bool(alert), c.failCancel);
    if (alert) {
      EXPECT_EQ(alert->title(), QStringLiteral("The download could not be stopped."));
      EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("OK"));
      alert->dismissWithClickedButtonIndexAnimated(0, false);
    }
  }
}

TEST_F(EDMaterialDownloaderTest, CancellingWithoutAJobResetsOnlyAMaterialThatCountsAsDownloading) {
  auto requested = material(QStringLiteral("document"), enhancedCourse(), QStringLiteral("1"));
  requested->setDownloadState(EDMaterialDownloadRequested);
  requested->setDownloadID(424242);
  auto downloaded = material(QStringLiteral("document"), enhancedCourse(), QStringLiteral("2"));
  downloaded->setAssetLocalURL(QStringLiteral("C1/x.pdf"));
  save();
  downloader->cancelDownloadForMaterial(requested);
  downloader->cancelDownloadForMaterial(downloaded);
  EXPECT_EQ(requested->downloadState(), EDMaterialNotDownloaded);
  EXPECT_FALSE(requested->valueForKey(QStringLiteral("downloadID")).isValid());
  EXPECT_EQ(downloaded->downloadState(), EDMaterialDownloaded);
  EXPECT_TRUE(manager->calls.isEmpty());
}

// Purchases.
namespace {
class FakeCatalogue : public KSPurchaseCatalogue {
public:
  using Service = KSPurchaseCatalogue;
  void buy(const KSPurchasePtr &purchase, Completion completion) override {
    bought << purchase->buyParameters();
    completion(error);
  }
  QStringList bought;
  NSErrorPtr error;
};
} // namespace

TEST_F(EDMaterialDownloaderTest, APurchaseWithoutCatalogueFailsAndResetsItsMaterial) {
  auto m = material(QStringLiteral("app"), enhancedCourse());
  m->setDownloadURL(QString());
  save();
  manager->properties = propertiesWithOffer(QStringLiteral("productType=C&salableAdamId=1"));
  manager->properties->setUpdateOffer(updateOffer(QStringLiteral("update=1")));

  downloader->addPurchaseWithMaterial(m);
  EXPECT_EQ(m->downloadState(), EDMaterialDownloadRequested);
  EXPECT_GT(m->downloadID(), 0);
  EXPECT_FALSE(manager->properties->updateOffer()) << "the update offer is used once";
  ASSERT_TRUE(runUntil([&] { return m->downloadState() == EDMaterialNotDownloaded; }, 0));
  EXPECT_FALSE(m->valueForKey(QStringLiteral("downloadID")).isValid());
}

TEST_F(EDMaterialDownloaderTest, ABoughtItemIsFoundByItsPlaceholderAtTheFirstLookup) {
  ScopedFake<FakeCatalogue> catalogue;
  auto m = material(QStringLiteral("book"), enhancedCourse());
  manager->properties = propertiesWithOffer(QStringLiteral("buy=book"));
  downloader->addPurchaseWithMaterial(m);
  ASSERT_EQ(catalogue->bought, QStringList{QStringLiteral("buy=book")});
  waitForOtherThreads();
  processEvents();
  EXPECT_EQ(m->downloadState(), EDMaterialDownloadRequested) << "success changes nothing";

  auto job = std::make_shared<KSDownload>(m->downloadID());
  fake->insertDownload(job);
  fake->setProgress(job, 10, 100);
  walk();
  EXPECT_EQ(m->downloadState(), EDMaterialDownloading);
  EXPECT_TRUE(downloader->progressDownloadData().contains(QStringLiteral("M1")));
}

TEST_F(EDMaterialDownloaderTest, TheSharedDownloaderIsWherePurchasedItemsAreQueued) {
  EDMaterialDownloader::setSharedInstance(nullptr);
  const auto shared = EDMaterialDownloader::sharedInstance();
  ASSERT_TRUE(shared->downloadManager());
  EXPECT_EQ(KSCataloguePurchases::downloadManager(), shared->downloadManager());
}

namespace {
const char kExitChildDirectory[] = "LUMORA_EXIT_CHILD_DIR";
} // namespace

// The child's side of the exit test: only when the parent starts this binary with the variable
// set. It makes the shared course library (which has the media library post its changes) and the
// shared downloader, and returns, leaving both to the program's end.
TEST(EDMaterialDownloaderExitChild, MakesTheSharedLibraryAndDownloaderAndReturns) {
  if (qEnvironmentVariableIsEmpty(kExitChildDirectory)) GTEST_SKIP() << "runs only as the child of the exit test";
  platform::setDataDirectory(qEnvironmentVariable(kExitChildDirectory));
  ASSERT_TRUE(EDCourseLibrary::sharedInstance()->libraryMoc());
  ASSERT_TRUE(EDMaterialDownloader::sharedInstance()->downloadManager());
}

TEST_F(EDMaterialDownloaderTest, AProgramThatMadeTheSharedDownloaderExits) {
  QProcess child;
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kExitChildDirectory), dataDir());
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
              {QStringLiteral("--gtest_filter=EDMaterialDownloaderExitChild.*")});
  ASSERT_TRUE(child.waitForStarted());
  // Bounded only so that a hang fails the test rather than the run; the exit itself is prompt.
  const bool ended = child.waitForFinished(120000);
  if (!ended) {
    child.kill();
    child.waitForFinished();
  }
  ASSERT_TRUE(ended) << "the program did not end";
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
}

TEST_F(EDMaterialDownloaderTest, PurchasesNeedAnOfferAndRespectTheRestrictions) {
  ScopedFake<FakeCatalogue> catalogue;
  ScopedFake<FakeRestrictions> restrictions;
  auto m = material(QStringLiteral("app"), enhancedCourse());
  downloader->addPurchaseWithMaterial(m);
  manager->properties = propertiesWithOffer(QStringLiteral("buy=app"));
  m->setIsExplicit(true);
  restrictions->setValue(platform::kRestrictionExplicitContent, platform::kRestrictionRestricted);
  downloader->addPurchaseWithMaterial(m);
  EXPECT_TRUE(catalogue->bought.isEmpty());
  EXPECT_EQ(m->downloadState(), EDMaterialNotDownloaded);
}

TEST_F(EDMaterialDownloaderTest, DeletedMaterialsAreRecognised) {
  EXPECT_FALSE(EDMaterialDownloader::isMaterialDeleted(nullptr));
  auto m = material(QStringLiteral("document"), enhancedCourse());
  EXPECT_FALSE(EDMaterialDownloader::isMaterialDeleted(m));
  main->deleteObject(m);
  EXPECT_TRUE(EDMaterialDownloader::isMaterialDeleted(m));
  save();
  EXPECT_TRUE(EDMaterialDownloader::isMaterialDeleted(m));
}

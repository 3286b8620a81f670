#include "EDMaterialDownloaderFixture.h"

#include "Controllers/Courses/EDMaterialCellData.h"
#include "Device/UIApplication+QVCompatibility.h"

#include <optional>
#include <thread>

using namespace lumora::test;

namespace {

class EDMaterialDownloaderProgressTest : public MaterialDownloaderTest {
protected:
  // A material in state 5 with its job known to the manager.
  std::pair<std::shared_ptr<EDMaterial>, KSDownloadPtr> queued(const QString &type, const QString &materialID,
                                                               const QString &kind = KSDownloadKindDocument) {
    auto m = material(type, enhancedCourse(), materialID);
    auto job = std::make_shared<KSDownload>();
    job->setValueForProperty(kind, KSDownloadPropertyKind);
    fake->insertDownload(job);
    m->setDownloadID(job->persistentIdentifier());
    m->setDownloadState(EDMaterialDownloadQueued);
    save();
    return {m, job};
  }
  int updatesFor(const QString &materialID) const {
    return int(std::count_if(posted.begin(), posted.end(), [&](const PostedNotification &n) {
      return n.name == kEDMaterialDownloadDidUpdateNotification &&
             n.userInfo.value(QStringLiteral("materialID")).toString() == materialID;
    }));
  }
};

} // namespace

TEST_F(EDMaterialDownloaderProgressTest, ProgressIsPublishedThrottledWithItsSizeKnownOrEstimated) {
  struct Step {
    qint64 bytes, total;
    double percent; // < 0: bytes / total
    bool published;
    float share;
    qint64 size;
  };
  struct Case {
    const char *name;
    quint64 fileSize;
    std::vector<Step> steps;
  } cases[] = {
      {"unknown sizes are estimated, kept within 10 %, replaced beyond",
       0,
       {{1000000, 0, 0.25, true, 0.25f, 4000000},
        {2100000, 0, 0.5, true, 0.5f, 4000000},
        {3120000, 0, 0.6, true, 0.6f, 5200000}}},
      {"a rise of the share by 0.01 or less waits",
       0,
       {{41500000, 100000000, -1, true, 0.415f, 100000000},
        {42000000, 100000000, -1, false, 0.415f, 100000000},
        {42600000, 100000000, -1, true, 0.426f, 100000000}}},
      {"more than 1 MiB more is published",
       0,
       {{415000000, 1000000000, -1, true, 0.415f, 1000000000},
        {415500000, 1000000000, -1, false, 0.415f, 1000000000},
        {416100000, 1000000000, -1, true, 0.4161f, 1000000000}}},
      {"more bytes than the total count as done", 0, {{1020, 1000, -1, true, 1.0f, 1000}}},
      {"no bytes yet still gives a first record", 0, {{0, 1000, -1, true, 0.0f, 1000}}},
      {"the material's size stands in for an unknown total", 2000, {{500, 0, 0.1, true, 0.25f, 2000}}},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = QString::number(++n);
    auto [m, job] = queued(QStringLiteral("document"), id);
    m->setFileSize(c.fileSize);
    save();
    int updates = 0;
    for (const auto &s : c.steps) {
      SCOPED_TRACE(s.bytes);
      fake->setProgress(job, s.bytes, s.total, s.percent, 12.5);
      downloader->processDownloading(job);
      if (s.published) ++updates;
      EXPECT_EQ(updatesFor(id), updates);
      const QVariantMap record = downloader->progressDownloadData().value(id);
      EXPECT_FLOAT_EQ(record.value(kEDDownloadPercentKey).toFloat(), s.share);
      EXPECT_EQ(record.value(kEDDownloadSizeKey).toLongLong(), s.size);
      EXPECT_DOUBLE_EQ(record.value(kEDDownloadTimeRemainingKey).toDouble(), 12.5);
      EXPECT_TRUE(record.value(kEDCanCancelDownloadKey).toBool());
    }
    EXPECT_EQ(m->downloadState(), c.steps.back().bytes > 0 ? EDMaterialDownloading : EDMaterialDownloadQueued);
  }
}

// The row's progress text gives the time left only once the manager has an estimate.
TEST_F(EDMaterialDownloaderProgressTest, TheProgressTextShowsTimeLeftOnlyOnceTheRateIsKnown) {
  useDevice(QStringLiteral("phone"));
  const struct {
    double remaining;
    const char *text;
  } cases[] = {{-1, "7 KB of 17 KB"}, {0, "7 KB of 17 KB"}, {75, "7 KB of 17 KB \u2014 1:15"}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.remaining);
    auto [m, job] = queued(QStringLiteral("document"), QStringLiteral("t%1").arg(++n));
    fake->setProgress(job, 7 * 1024, 17 * 1024, -1, c.remaining);
    downloader->processDownloading(job);
    EXPECT_EQ(EDMaterialCellData::downloadingStringForMaterial(m), QString::fromUtf8(c.text));
  }
}

// A job that matches nothing is looked up again once 5, 10, 20, 40 and 80 seconds since its first
// lookup have passed (with a callback a second: at 6, 11, 21, 41 and 81); a material that appears
// in between is found at the next of these lookups, then by its stored job identifier once that
// lookup's back-off has passed.
TEST_F(EDMaterialDownloaderProgressTest, UnmatchedJobsAreLookedUpOnTheBackOffSchedule) {
  struct Case {
    int appears;
    std::optional<int> firstFound, foundAgain;
  } cases[] = {{0, 0, 6},
               {3, 6, 11},
               {7, 11, 21},
               {12, 21, 41},
               {25, 41, 81},
               // the sixth lookup matches, and nothing looks again in this run
               {50, 81, std::nullopt},
               {82, std::nullopt, std::nullopt}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.appears);
    const QString id = QString::number(++n);
    auto job = std::make_shared<KSDownload>();
    job->setValueForProperty(KSDownloadKindPodcast, KSDownloadPropertyKind);
    job->setValueForProperty(QVariant::fromValue<qulonglong>(9000 + n), KSDownloadPropertyStoreItemIdentifier);
    fake->insertDownload(job);
    std::vector<int> found;
    for (int t = 0; t <= 120; ++t) {
      if (t == c.appears) {
        auto m = material(QStringLiteral("audio"), enhancedCourse(), id);
        m->setTarvidID(9000 + n);
        save();
      }
      fake->setProgress(job, (t + 1) * 2000000LL, 1000000000);
      const int before = updatesFor(id);
      downloader->processDownloading(job);
      if (updatesFor(id) > before) found.push_back(t);
      advance(1);
    }
    if (c.firstFound) {
      ASSERT_FALSE(found.empty());
      EXPECT_EQ(found.front(), *c.firstFound);
      if (c.foundAgain) {
        ASSERT_GE(found.size(), 2u);
        EXPECT_EQ(found[1], *c.foundAgain);
        EXPECT_EQ(found.back(), 120) << "found on every callback from then on";
      } else {
        EXPECT_EQ(found.size(), 1u);
      }
    } else {
      EXPECT_TRUE(found.empty());
    }
  }
}

TEST_F(EDMaterialDownloaderProgressTest, CompletionAppliesTheJobByItsKind) {
  const QString documents = QV::applicationDocumentsDirectory();
  const QString book = QStringLiteral("file:///data/Media/Books/Purchases/reader.epub");
  struct Case {
    const char *name, *type;
    QString kind, destination;
    bool rental, oldOS;
    NSInteger state;
    QString localURL;
    QStringList calls;
    std::vector<double> mediaSyncs;
    quint64 fileSize;
  } cases[] = {
      {"document",
       "document",
       KSDownloadKindDocument,
       NSURL::fileURLWithPath(documents + "/C1/Lecture.pdf", false).absoluteString(),
       false,
       false,
       EDMaterialDownloaded,
       QStringLiteral("C1/Lecture.pdf"),
       {QStringLiteral("image"), QStringLiteral("localURL C1/Lecture.pdf 0 ")},
       {},
       5000},
      {"document without destination",
       "document",
       KSDownloadKindDocument,
       QString(),
       false,
       false,
       EDMaterialDownloading,
       QString(),
       {QStringLiteral("localURL nil 0 ")},
       {},
       0},
      {"book",
       "book",
       KSDownloadKindEBook,
       book,
       false,
       false,
       EDMaterialDownloaded,
       book,
       {QStringLiteral("image"), "localURL " + book + " 0 99"},
       {},
       5000},
      {"application",
       "app",
       KSDownloadKindSoftwareApplication,
       QString(),
       false,
       false,
       EDMaterialDownloaded,
       QString(),
       {QStringLiteral("localURL nil 0 ")},
       {},
       5000},
      {"audio episode",
       "audio",
       KSDownloadKindPodcast,
       QString(),
       false,
       false,
       EDMaterialDownloaded,
       QString(),
       {QStringLiteral("localURL nil 0 ID")},
       {},
       5000},
      {"video episode",
       "video",
       KSDownloadKindVideoPodcast,
       QString(),
       false,
       false,
       EDMaterialDownloadedToMediaLibrary,
       QString(),
       {QStringLiteral("localURL nil 0 ID")},
       {8.0},
       0},
      {"rented video",
       "video",
       KSDownloadKindMovie,
       QString(),
       true,
       false,
       EDMaterialDownloaded,
       QString(),
       {QStringLiteral("localURL nil 0 ID")},
       {},
       5000},
      {"video episode before OS 8",
       "video",
       KSDownloadKindVideoPodcast,
       QString(),
       false,
       true,
       EDMaterialDownloadedToMediaLibrary,
       QString(),
       {QStringLiteral("localURL nil 0 ID")},
       {},
       5000},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    UIDeviceProfile profile = UIDeviceProfile::current();
    profile.systemVersion = c.oldOS ? QStringLiteral("7.1") : QStringLiteral("8.4");
    useProfile(profile);
    QV::testing::resetDeviceAnswers();
    manager->calls.clear();
    mediaSyncs.clear();
    const QString id = QString::number(++n);
    auto [m, job] = queued(QString::fromLatin1(c.type), id, c.kind);
    m->setUti(c.kind == KSDownloadKindEBook ? QStringLiteral("public.epub") : QStringLiteral("com.adobe.pdf"));
    m->setDownloadState(EDMaterialDownloading);
    save();
    manager->properties = std::make_shared<EDMaterialPurchaseProperties>();
    manager->properties->setUpdateOffer(updateOffer(QStringLiteral("u")));
    if (!c.destination.isNull()) {
      auto asset = std::make_shared<KSDownloadAsset>(KSURLRequestProperties(NSURL::URLWithString(m->downloadURL())));
      asset->setValueForProperty(c.destination, KSDownloadAssetPropertyDestinationURL);
      job->addAssetForType(asset, KSDownloadAssetTypeMedia);
    }
    job->setValueForProperty(c.rental, KSDownloadPropertyIsRental);
    job->setValueForProperty(QVariant::fromValue<qulonglong>(99), KSDownloadPropertyStoreItemIdentifier);
    fake->setProgress(job, 5000, 5000);
    downloader->processDownloading(job);
    ASSERT_TRUE(downloader->progressDownloadData().contains(id));
    fake->setPhase(job, KSDownloadPhaseFinished);
    posted.clear();
    walk();

    EXPECT_EQ(m->downloadState(), c.state);
    EXPECT_EQ(m->assetLocalURL(), c.localURL);
    EXPECT_EQ(m->valueForKey(QStringLiteral("downloadID")).isValid(), c.state != EDMaterialDownloaded);
    EXPECT_EQ(m->fileSize(), c.fileSize);
    EXPECT_EQ(m->tarvidID(), c.kind == KSDownloadKindEBook ? 99u : 0u);
    QStringList calls = c.calls;
    calls.replaceInStrings(QStringLiteral(" ID"), " " + id); // audio and video take their ID as asset ID
    EXPECT_EQ(manager->calls, calls) << manager->calls.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(mediaSyncs, c.mediaSyncs);
    EXPECT_EQ(bool(manager->properties->updateOffer()), c.kind != KSDownloadKindSoftwareApplication);
    EXPECT_TRUE(fake->finishedIdentifiers().contains(job->persistentIdentifier()));
    EXPECT_FALSE(downloader->progressDownloadData().contains(id));
    EXPECT_EQ(updatesFor(id), 1) << "the 100 % update";
    EXPECT_EQ(postedCount(kEDMaterialManagerMaterialDisplayChangedNotification), 1);
    EXPECT_FALSE(m->managedObjectContext()->hasChanges());
  }
}

TEST_F(EDMaterialDownloaderProgressTest, FailedJobsAreReportedAndCancelledWhereTheManagerAllows) {
  auto [cancellable, job1] = queued(QStringLiteral("document"), QStringLiteral("1"));
  auto [stuck, job2] = queued(QStringLiteral("document"), QStringLiteral("2"));
  auto stray = std::make_shared<KSDownload>();
  fake->insertDownload(stray);
  fake->setPhase(
      job1, KSDownloadPhaseFailed,
      NSError::errorWithDomain(QStringLiteral("t"), 1, {{NSLocalizedDescriptionKey, QStringLiteral("Disk full")}}));
  fake->setPhase(job2, KSDownloadPhaseFailed);
  fake->setCanCancel(job2, false);
  fake->setPhase(stray, KSDownloadPhaseFailed);
  fake->setCanCancel(stray, false);

  fake->fireDownloadStatesDidChange(); // as the manager reports it
  ASSERT_TRUE(runUntil([&] { return downloader->completedQueueWalks() > 0; }, 0));
  processEvents();
  ASSERT_EQ(postedCount(kEDDownloadManagerFailedNotification), 3) << "one per failed job, matched or not";
  EXPECT_EQ(posted[0].objectText, QStringLiteral("downloader"));
  EXPECT_EQ(posted[0].userInfo, QVariantMap({{QStringLiteral("message"), QStringLiteral("Disk full")}}));
  EXPECT_TRUE(posted[1].userInfo.isEmpty());
  EXPECT_EQ(fake->canceledIdentifiers(), QList<qint64>{job1->persistentIdentifier()});
  EXPECT_EQ(fake->finishedIdentifiers(), QList<qint64>({job2->persistentIdentifier(), stray->persistentIdentifier()}));
  EXPECT_EQ(stuck->downloadState(), EDMaterialDownloadQueued) << "a job that cannot be cancelled leaves its material";

  // The cancellation comes through on the next walk.
  walk();
  EXPECT_EQ(cancellable->downloadState(), EDMaterialNotDownloaded);
  EXPECT_TRUE(fake->finishedIdentifiers().contains(job1->persistentIdentifier()));
  EXPECT_TRUE(fake->downloads().empty());
}

TEST_F(EDMaterialDownloaderProgressTest, JobsOfNoMaterialPublishNothingAndAreFinishedWhenTheyEnd) {
  auto downloading = std::make_shared<KSDownload>(), finished = std::make_shared<KSDownload>(),
       canceled = std::make_shared<KSDownload>();
  for (const auto &job : {downloading, finished, canceled})
    fake->insertDownload(job);
  fake->setProgress(downloading, 10, 100);
  fake->setPhase(finished, KSDownloadPhaseFinished);
  fake->setPhase(canceled, KSDownloadPhaseCanceled);
  walk();
  EXPECT_TRUE(downloader->progressDownloadData().isEmpty());
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(fake->finishedIdentifiers(),
            QList<qint64>({finished->persistentIdentifier(), canceled->persistentIdentifier()}));
  EXPECT_EQ(fake->downloads(), std::vector<KSDownloadPtr>{downloading});
}

// A job that ends while its lookup waits on the back-off is still matched, so its material does
// not stay queued with its file delivered.
TEST_F(EDMaterialDownloaderProgressTest, AJobEndingDuringItsBackOffReachesItsMaterial) {
  for (const QString &phase : {KSDownloadPhaseFinished, KSDownloadPhaseCanceled}) {
    SCOPED_TRACE(phase.toStdString());
    const QString id = phase;
    auto job = std::make_shared<KSDownload>();
    job->setValueForProperty(KSDownloadKindPodcast, KSDownloadPropertyKind);
    job->setValueForProperty(QStringLiteral("http://feeds.other.test/podcasts/bio.xml"),
                             KSDownloadPropertyPodcastFeedURL);
    job->setValueForProperty(id, KSDownloadPropertyPodcastEpisodeGUID);
    fake->insertDownload(job);
    fake->setProgress(job, 10, 100);
    walk(); // no material yet: backed off for 5 seconds
    advance(1);
    legacyCourse(QStringLiteral("http://feeds.other.test/podcasts/bio.xml"), 0);
    auto m = material(QStringLiteral("audio"), enhancedCourse(), id);
    m->setFeedItemGUID(id);
    m->setDownloadState(EDMaterialDownloading);
    save();
    fake->setPhase(job, phase);
    walk();
    EXPECT_EQ(m->downloadState(), phase == KSDownloadPhaseFinished ? EDMaterialDownloaded : EDMaterialNotDownloaded);
    EXPECT_TRUE(fake->finishedIdentifiers().contains(job->persistentIdentifier()));
  }
}

TEST_F(EDMaterialDownloaderProgressTest, JobsOfDeletedMaterialsAreCancelled) {
  for (const QString &phase : {KSDownloadPhaseDownloading, KSDownloadPhaseFinished}) {
    SCOPED_TRACE(phase.toStdString());
    auto [m, job] = queued(QStringLiteral("document"), phase);
    fake->setProgress(job, 10, 100);
    downloader->processDownloading(job); // matched and remembered
    main->deleteObject(m);
    save();
    fake->setPhase(job, phase);
    walk();
    EXPECT_TRUE(fake->canceledIdentifiers().contains(job->persistentIdentifier()));
    EXPECT_EQ(manager->calls, QStringList()) << "nothing applied";
  }
}

TEST_F(EDMaterialDownloaderProgressTest, WalksAskedForFromTwoThreadsApplyACompletionOnce) {
  auto [m, job] = queued(QStringLiteral("audio"), QStringLiteral("M1"), KSDownloadKindPodcast);
  fake->setPhase(job, KSDownloadPhaseFinished);
  std::thread other([&] { downloader->processDownloadQueue(); });
  downloader->processDownloadQueue();
  other.join();
  walk();
  EXPECT_EQ(fake->finishedIdentifiers(), QList<qint64>{job->persistentIdentifier()});
  EXPECT_EQ(updatesFor(QStringLiteral("M1")), 1);
  EXPECT_EQ(m->downloadState(), EDMaterialDownloaded);
}

TEST_F(EDMaterialDownloaderProgressTest, ABookWithoutStoreIdentityHasItsAssetIDComputed) {
  auto [m, job] = queued(QStringLiteral("book"), QStringLiteral("B1"), KSDownloadKindEBook);
  m->setThumbnailURL(QStringLiteral("http://feeds.other.test/cover.png"));
  save();
  auto asset = std::make_shared<KSDownloadAsset>(KSURLRequestProperties(NSURL::URLWithString(m->downloadURL())));
  asset->setValueForProperty(QStringLiteral("file:///data/b.epub"), KSDownloadAssetPropertyDestinationURL);
  job->addAssetForType(asset, KSDownloadAssetTypeMedia);
  fake->setPhase(job, KSDownloadPhaseFinished);
  walk();
  EXPECT_EQ(m->downloadState(), EDMaterialDownloaded);
  EXPECT_EQ(manager->calls, QStringList({QStringLiteral("assetID"), QStringLiteral("localURL file:///data/b.epub 0 ")}))
      << "a thumbnail from the store needs no display image";
}

// Without a recorder in its place, a video episode that lands in the media library has the course
// library sync the media library eight seconds later.
TEST_F(EDMaterialDownloaderProgressTest, MediaDownloadSchedulesTheLibrarysMediaLibrarySync) {
  EDMaterialDownloader::setMediaLibrarySyncScheduler({});
  UIDeviceProfile profile = UIDeviceProfile::current();
  profile.systemVersion = QStringLiteral("8.4");
  useProfile(profile);
  QV::testing::resetDeviceAnswers();
  const auto library = EDCourseLibrary::sharedInstance();
  library->syncQueue()->setSuspended(true);
  auto [m, job] = queued(QStringLiteral("video"), QStringLiteral("1"), KSDownloadKindVideoPodcast);
  m->setDownloadState(EDMaterialDownloading);
  save();
  fake->setProgress(job, 5000, 5000);
  downloader->processDownloading(job);
  fake->setPhase(job, KSDownloadPhaseFinished);
  walk();
  EXPECT_EQ(m->downloadState(), EDMaterialDownloadedToMediaLibrary);
  advance(7.5);
  EXPECT_FALSE(library->queuedMediaLibrarySync());
  advance(1.0);
  EXPECT_TRUE(library->queuedMediaLibrarySync());
  EXPECT_TRUE(drainQueue(*library->syncQueue(), 0));
}

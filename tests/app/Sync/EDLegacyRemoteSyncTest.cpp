#include "StoreFixtureTest.h"
#include "TestImages.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSClock.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Sync/EDLegacyRemoteSync.h"

#include <QBuffer>
#include <QImage>

#include <mutex>
#include <set>

using namespace lumora::test;

namespace {

const QString kFeedHost = QString::fromLatin1(FixtureHost::kFeeds);
QString feedURL(const QString &path) { return "http://" + kFeedHost + path; }

struct Episode {
  QString guid, title, url, type;
  qint64 length = 0;
  QString extra; // more item elements, as written
};

QByteArray rss(const std::vector<Episode> &episodes, const QString &channelExtra = {}) {
  QString xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<rss version=\"2.0\" xmlns:corvane=\"http://www.corvane.com/dtds/podcast-1.0.dtd\"><channel>"
                "<title>Biology</title><corvane:summary>Weekly lectures</corvane:summary>"
                "<corvane:author>Dept. of Biology</corvane:author><corvane:provider>State University</corvane:provider>"
                "<corvane:category text=\"Science\"/>" +
                channelExtra;
  for (const auto &e : episodes) {
    xml += "<item><title>" + e.title + "</title>";
    if (!e.guid.isNull()) xml += "<guid>" + e.guid + "</guid>";
    if (!e.url.isNull())
      xml += QString("<enclosure url=\"%1\" length=\"%2\" type=\"%3\"/>").arg(e.url, QString::number(e.length), e.type);
    xml += e.extra + "</item>";
  }
  return (xml + "</channel></rss>").toUtf8();
}

HTTPScriptedResponse feedAnswer(const QByteArray &body, const QByteArray &type = "application/rss+xml") {
  return HTTPScriptedResponse::text(200, body, type);
}

QByteArray pngBytes() { return lumora::test::solidPNG(8, 8, Qt::darkGreen); }

// Four episodes, one of each kind, and two that make no material.
std::vector<Episode> lectureEpisodes() {
  return {{"g-audio", "Cells", "http://media.other.test/cells.mp3?a=v%3D3%26k%3Dx", "audio/mpeg", 1200,
           "<corvane:duration>1:02:03</corvane:duration><corvane:order>7</corvane:order>"
           "<corvane:explicit>yes</corvane:explicit><corvane:author>Dr. Ames</corvane:author>"
           "<description>&lt;p&gt;About &lt;b&gt;cells&lt;/b&gt;&lt;/p&gt;</description>"
           "<pubDate>Wed, 01 May 2013 10:00:00 GMT</pubDate>"},
          {"g-video", "Genes", "http://media.other.test/genes.mp4", "video/mp4", 3400, {}},
          {"g-pdf", "Handout", "http://media.other.test/handout.pdf", "application/pdf", 0, {}},
          {"g-book", "Reader", "http://media.other.test/reader.epub", "application/epub+zip", 99, {}},
          {"g-zip", "Archive", "http://media.other.test/all.zip", "application/zip", 5, {}},
          {"g-none", "Announcement", {}, {}, 0, {}}};
}

} // namespace

class EDLegacyRemoteSyncTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    main = library->libraryMoc();
    server->route(kFeedHost, "GET", "/art.png", HTTPScriptedResponse::text(200, pngBytes(), "image/png"));
  }
  void TearDown() override {
    drainQueue(*library->syncQueue());
    EDCourseLibrary::setSharedInstance(nullptr);
    StoreServerTest::TearDown();
  }

  EDLegacyRemoteSyncServices services() {
    EDLegacyRemoteSyncServices s = EDLegacyRemoteSyncServices::standardServices();
    s.hasCachedCovers = [this](const QString &courseID) {
      std::lock_guard lock(mutex);
      return coveredCourses.count(courseID) > 0;
    };
    s.storeCover = [this](const std::shared_ptr<EDLegacyCourse> &course, const UIImagePtr &cover) {
      std::lock_guard lock(mutex);
      if (cover) coveredCourses.insert(course->courseID());
      ++coversStored;
    };
    s.updateCloudSyncModificationDate = [this] { ++cloudStamps; };
    s.addDownload = [this](const NSManagedObjectIDPtr &id) {
      std::lock_guard lock(mutex);
      downloads.push_back(id);
    };
    return s;
  }

  std::shared_ptr<EDLegacyCourse> addCourse(const QString &url, bool subscribed = true,
                                            std::optional<double> refreshedAgo = std::nullopt, NSInteger hidden = 0) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, main);
    course->setFeedURL(url);
    course->setSubscribed(subscribed);
    course->setHidden(hidden);
    if (refreshedAgo) course->setLastRemoteUpdateTime(NSDate::dateWithTimeIntervalSinceNow(-*refreshedAgo));
    save();
    return course;
  }
  void save() {
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
  }

  EDLegacyRemoteSyncPtr sync(bool ignoreLastUpdateTime = false) {
    auto operation = std::make_shared<EDLegacyRemoteSync>(services());
    operation->setIgnoreLastUpdateTime(ignoreLastUpdateTime);
    library->syncQueue()->addOperation(operation);
    EXPECT_TRUE(runUntil([&] { return operation->isFinished(); }, 0));
    processEvents();
    return operation;
  }

  template <class T> std::vector<std::shared_ptr<T>> materialsOf(const std::shared_ptr<EDLegacyCourse> &course) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(T::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat("course == %@", course));
    request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("title", true)});
    NSErrorPtr error;
    return main->executeFetchRequestOf<T>(request, &error);
  }
  // Every stored row of an entity as plain values, read through a fresh context.
  std::vector<QVariantMap> rows(const QString &entity, const QString &sortKey = "title") {
    auto context = library->libraryDb()->newManagedObjectContext();
    auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
    request->setResultType(NSDictionaryResultType);
    request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(sortKey, true)});
    NSErrorPtr error;
    return context->executeFetchRequestForDictionaries(request, &error);
  }
  QStringList feedPathsRequested() {
    QStringList paths;
    for (const auto &r : server->requestsTo(kFeedHost))
      if (r.path != "/art.png") paths << r.path;
    return paths;
  }

  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectContextPtr main;
  std::mutex mutex;
  std::set<QString> coveredCourses;
  int coversStored = 0;
  std::atomic<int> cloudStamps{0};
  std::vector<NSManagedObjectIDPtr> downloads;
};

// A served feed fills the course and makes one material per episode of a known kind, with the
// item's values; a hidden (1) course shows, and the first refresh stamps the cloud list.
TEST_F(EDLegacyRemoteSyncTest, FeedSyncsIntoCourseWithEpisodes) {
  server->route(kFeedHost, "GET", "/bio.xml",
                feedAnswer(rss(lectureEpisodes(), "<corvane:image href=\"" + feedURL("/art.png") + "\"/>")));
  auto course = addCourse(feedURL("/bio.xml"), true, std::nullopt, 1);

  sync();
  main->refreshObject(course, false);
  EXPECT_EQ(course->courseDescription(), "Weekly lectures");
  EXPECT_EQ(course->albumArtist(), "Dept. of Biology");
  EXPECT_EQ(course->institutionName(), "State University");
  EXPECT_EQ(course->category(), "Science");
  EXPECT_EQ(course->hidden(), 0);
  EXPECT_EQ(course->coverArtURL(), feedURL("/art.png"));
  EXPECT_EQ(course->coverArtSource(), 2);
  EXPECT_EQ(coversStored, 1);
  ASSERT_TRUE(course->lastRemoteUpdateTime());
  EXPECT_DOUBLE_EQ(course->lastRemoteUpdateTime()->timeIntervalSinceReferenceDate(), NSClock::now());
  EXPECT_EQ(cloudStamps, 1);

  auto all = materialsOf<EDMaterial>(course);
  ASSERT_EQ(all.size(), 4u);
  struct Expected {
    const char *title, *type, *entity;
  } expected[] = {{"Cells", "audio", "EDMaterialAV"},
                  {"Genes", "video", "EDMaterialAV"},
                  {"Handout", "document", "EDMaterialDocument"},
                  {"Reader", "book", "EDMaterialBook"}};
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(expected[i].title);
    EXPECT_EQ(all[i]->title(), expected[i].title);
    EXPECT_EQ(all[i]->materialType(), expected[i].type);
    EXPECT_EQ(all[i]->entity()->name(), expected[i].entity);
    EXPECT_TRUE(all[i]->isInLegacyCourse());
    EXPECT_TRUE(all[i]->podcastIsLumora());
    EXPECT_EQ(all[i]->materialID(), all[i]->getLegacyMaterialID());
    EXPECT_FALSE(all[i]->materialID().isEmpty());
  }
  auto cells = std::dynamic_pointer_cast<EDMaterialAV>(all[0]);
  ASSERT_TRUE(cells);
  EXPECT_EQ(cells->feedItemGUID(), "g-audio");
  EXPECT_EQ(cells->streamURL(), "http://media.other.test/cells.mp3");
  EXPECT_EQ(cells->downloadURL(), "http://media.other.test/cells.mp3");
  EXPECT_EQ(cells->reportingParameters(), "v=3&k=x");
  EXPECT_EQ(cells->fileSize(), 1200u);
  EXPECT_EQ(cells->mimeType(), "audio/mpeg");
  EXPECT_EQ(cells->uti(), "public.audio");
  EXPECT_DOUBLE_EQ(cells->duration(), 3723);
  EXPECT_EQ(cells->rank(), 7);
  EXPECT_TRUE(cells->isExplicit());
  EXPECT_EQ(cells->attribution(), "Dr. Ames");
  EXPECT_EQ(cells->materialDescription().simplified(), "About cells");
  ASSERT_TRUE(cells->dateCreated());
  EXPECT_EQ(cells->dateCreated()->toQDateTime().toUTC().toString(Qt::ISODate), "2013-05-01T10:00:00Z");
  EXPECT_TRUE(all[2]->reportingParameters().isNull());
}

// A second run of the unchanged feed changes no row but the course's time stamp; a feed that
// changes one item changes exactly that material, and a known non-zero size is kept.
TEST_F(EDLegacyRemoteSyncTest, UnchangedFeedWritesNothingAndOneChangedItemChangesOneMaterial) {
  auto episodes = lectureEpisodes();
  server->route(kFeedHost, "GET", "/bio.xml",
                feedAnswer(rss(episodes, "<corvane:image href=\"" + feedURL("/art.png") + "\"/>")));
  auto course = addCourse(feedURL("/bio.xml"));
  sync();
  const auto materialsBefore = rows(EDMaterial::entityName);
  auto courseBefore = rows(EDLegacyCourse::entityName, "courseID");
  ASSERT_EQ(materialsBefore.size(), 4u);

  advance(3601);
  sync();
  EXPECT_EQ(feedPathsRequested(), QStringList({"/bio.xml", "/bio.xml"}));
  EXPECT_EQ(rows(EDMaterial::entityName), materialsBefore);
  auto courseAfter = rows(EDLegacyCourse::entityName, "courseID");
  ASSERT_EQ(courseAfter.size(), 1u);
  EXPECT_NE(courseAfter[0].take("lastRemoteUpdateTime"), courseBefore[0].take("lastRemoteUpdateTime"));
  EXPECT_EQ(courseAfter, courseBefore);
  EXPECT_EQ(coversStored, 1);
  EXPECT_EQ(cloudStamps, 1);

  episodes[1].title = "Genes, revised";
  episodes[1].length = 999999;
  server->route(kFeedHost, "GET", "/bio.xml", feedAnswer(rss(episodes)));
  advance(3601);
  sync();
  const auto materialsAfter = rows(EDMaterial::entityName);
  ASSERT_EQ(materialsAfter.size(), materialsBefore.size());
  int differing = 0;
  for (const auto &before : materialsBefore)
    if (std::find(materialsAfter.begin(), materialsAfter.end(), before) == materialsAfter.end()) ++differing;
  EXPECT_EQ(differing, 1);
  auto genes = materialsOf<EDMaterialAV>(course);
  ASSERT_EQ(genes.size(), 2u);
  EXPECT_EQ(genes[1]->title(), "Genes, revised");
  EXPECT_EQ(genes[1]->fileSize(), 3400u);
}

// Which courses a run fetches: placeholders never, unsubscribed ones until their first refresh,
// subscribed ones when the last refresh is more than an hour old; or all but placeholders when
// the run ignores the time.
TEST_F(EDLegacyRemoteSyncTest, DueCourses) {
  struct Case {
    const char *path;
    bool subscribed;
    std::optional<double> refreshedAgo;
    NSInteger hidden;
    bool dueNormally;
  } cases[] = {{"/fresh.xml", true, 59 * 60, 0, false},
               {"/stale.xml", true, 61 * 60, 0, true},
               {"/unsub-old.xml", false, 61 * 60, 0, false},
               {"/unsub-new.xml", false, std::nullopt, 0, true},
               {"/placeholder.xml", true, std::nullopt, 2, false}};
  for (const auto &c : cases) {
    server->route(kFeedHost, "GET", c.path, feedAnswer(rss({})));
    addCourse(feedURL(c.path), c.subscribed, c.refreshedAgo, c.hidden);
  }
  sync();
  QStringList due = feedPathsRequested();
  due.sort();
  EXPECT_EQ(due, QStringList({"/stale.xml", "/unsub-new.xml"}));

  server->clearRequests();
  sync(true);
  due = feedPathsRequested();
  due.sort();
  EXPECT_EQ(due, QStringList({"/fresh.xml", "/stale.xml", "/unsub-new.xml", "/unsub-old.xml"}));
}

// Answers that are not a whole feed of a feed type are not merged, but the course still gets its
// new time stamp. MIME types count without their parameters; a body cut short by a broken
// connection is dropped rather than read as a feed that lost its episodes.
TEST_F(EDLegacyRemoteSyncTest, OnlyWholeFeedsOfFeedTypesAreMerged) {
  const QByteArray body = rss(lectureEpisodes());
  struct Case {
    const char *name;
    HTTPScriptedResponse answer;
    size_t materials;
  } cases[] = {
      {"rss", feedAnswer(body), 4},
      {"atom type with charset", feedAnswer(body, "application/atom+xml; charset=utf-8"), 4},
      {"text/xml", feedAnswer(body, "text/xml"), 0},
      {"not found", HTTPScriptedResponse::text(404, body, "application/rss+xml"), 0},
      {"server error", HTTPScriptedResponse::text(500, body, "application/rss+xml"), 0},
  };
  HTTPScriptedResponse truncated = feedAnswer(body);
  truncated.truncateBodyAt = body.indexOf("g-pdf");
  HTTPScriptedResponse dropped = feedAnswer(body);
  dropped.dropConnection = true;
  int i = 0;
  auto check = [&](const char *name, const HTTPScriptedResponse &answer, size_t expected) {
    SCOPED_TRACE(name);
    const QString path = QString("/case%1.xml").arg(i++);
    server->route(kFeedHost, "GET", path, answer);
    auto course = addCourse(feedURL(path), true, 7200, 1);
    sync();
    main->refreshObject(course, false);
    EXPECT_EQ(materialsOf<EDMaterial>(course).size(), expected);
    EXPECT_EQ(course->hidden(), expected ? 0 : 1);
    ASSERT_TRUE(course->lastRemoteUpdateTime());
    EXPECT_DOUBLE_EQ(course->lastRemoteUpdateTime()->timeIntervalSinceReferenceDate(), NSClock::now());
  };
  for (const auto &c : cases)
    check(c.name, c.answer, c.materials);
  check("truncated", truncated, 0);
  check("dropped", dropped, 0);
}

// Items find their materials by GUID, else by stream URL (a material without GUID), else by
// title (any case) and type; what matches is updated, not duplicated.
TEST_F(EDLegacyRemoteSyncTest, ItemsMatchExistingMaterials) {
  auto course = addCourse(feedURL("/match.xml"));
  auto byURL = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialAV>(EDMaterialAV::entityName, main);
  byURL->setStreamURL("http://media.other.test/genes.mp4");
  byURL->setTitle("Old genes");
  byURL->setCourse(course);
  auto byTitle =
      NSEntityDescription::insertNewObjectForEntityForName<EDMaterialDocument>(EDMaterialDocument::entityName, main);
  byTitle->setTitle("HANDOUT");
  byTitle->setUti("com.adobe.pdf");
  byTitle->setFileSize(55);
  byTitle->setCourse(course);
  auto otherGUID = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialAV>(EDMaterialAV::entityName, main);
  otherGUID->setFeedItemGUID("g-other");
  otherGUID->setStreamURL("http://media.other.test/cells.mp3");
  otherGUID->setTitle("Other");
  otherGUID->setCourse(course);
  save();
  auto episodes = lectureEpisodes();
  episodes.resize(3);
  server->route(kFeedHost, "GET", "/match.xml", feedAnswer(rss(episodes)));

  sync();
  main->refreshObject(byURL, false);
  main->refreshObject(byTitle, false);
  main->refreshObject(otherGUID, false);
  EXPECT_EQ(byURL->title(), "Genes");
  EXPECT_EQ(byURL->feedItemGUID(), "g-video");
  EXPECT_EQ(byTitle->title(), "Handout");
  EXPECT_EQ(byTitle->streamURL(), "http://media.other.test/handout.pdf");
  EXPECT_EQ(byTitle->fileSize(), 55u);
  // Its GUID differs, so the stream URL is not looked at: "Cells" is a new material.
  EXPECT_EQ(otherGUID->title(), "Other");
  auto all = materialsOf<EDMaterial>(course);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0]->title(), "Cells");
}

// A new address announced in the feed replaces the course's, and the next run reads it there.
TEST_F(EDLegacyRemoteSyncTest, UpdatedFeedURLIsFollowed) {
  server->route(kFeedHost, "GET", "/old.xml",
                feedAnswer(rss({}, "<corvane:new-feed-url>" + feedURL("/new.xml") + "</corvane:new-feed-url>")));
  server->route(kFeedHost, "GET", "/new.xml", feedAnswer(rss(lectureEpisodes())));
  auto course = addCourse(feedURL("/old.xml"));
  const QString courseID = course->courseID();
  sync();
  main->refreshObject(course, false);
  EXPECT_EQ(course->feedURL(), feedURL("/new.xml"));
  EXPECT_EQ(course->courseID(), courseID);
  advance(3601);
  sync();
  EXPECT_EQ(feedPathsRequested(), QStringList({"/old.xml", "/new.xml"}));
  EXPECT_EQ(materialsOf<EDMaterial>(course).size(), 4u);
}

// New episodes are handed to the downloader once, and only for a course that downloads
// automatically; another course's episodes never go under its setting.
TEST_F(EDLegacyRemoteSyncTest, AutoDownloadHandsOnEachNewEpisodeOnce) {
  server->route(kFeedHost, "GET", "/auto.xml", feedAnswer(rss(lectureEpisodes())));
  server->route(kFeedHost, "GET", "/manual.xml",
                feedAnswer(rss({{"m1", "Manual", "http://media.other.test/m.mp3", "audio/mpeg", 1, {}}})));
  auto manual = addCourse(feedURL("/manual.xml"));
  auto automatic = addCourse(feedURL("/auto.xml"));
  automatic->setAutoDownload(true);
  save();

  sync(true);
  std::set<QString> titles;
  for (const auto &id : downloads) {
    NSErrorPtr error;
    auto material = std::dynamic_pointer_cast<EDMaterial>(main->existingObjectWithID(id, &error));
    ASSERT_TRUE(material);
    EXPECT_EQ(material->course(), automatic);
    titles.insert(material->title());
  }
  EXPECT_EQ(downloads.size(), 4u);
  EXPECT_EQ(titles, std::set<QString>({"Cells", "Genes", "Handout", "Reader"}));
  sync(true);
  EXPECT_EQ(downloads.size(), 4u);
}

// Losing the network during a run ends it before the next course, which keeps its time stamp.
TEST_F(EDLegacyRemoteSyncTest, LosingTheNetworkStopsBeforeTheNextCourse) {
  server->route(kFeedHost, "GET", "/first.xml", [](const FixtureRequest &, FixtureScenario &) {
    platform::setNetworkStatus(0);
    return feedAnswer(rss({}));
  });
  server->route(kFeedHost, "GET", "/second.xml", feedAnswer(rss({})));
  auto first = addCourse(feedURL("/first.xml"), true, 7200);
  auto second = addCourse(feedURL("/second.xml"), true, 3700);
  const auto stamp = second->lastRemoteUpdateTime();
  sync();
  main->refreshObject(first, false);
  main->refreshObject(second, false);
  EXPECT_EQ(feedPathsRequested(), QStringList({"/first.xml"}));
  EXPECT_DOUBLE_EQ(first->lastRemoteUpdateTime()->timeIntervalSinceReferenceDate(), NSClock::now());
  EXPECT_EQ(second->lastRemoteUpdateTime(), stamp);
}

// The course library keeps one queued feed sync: a new request cancels the one before it, and
// nothing is queued while the network is down.
TEST_F(EDLegacyRemoteSyncTest, LibraryQueuesOneFeedSyncWhileReachable) {
  server->route(kFeedHost, "GET", "/one.xml", feedAnswer(rss({})));
  addCourse(feedURL("/one.xml"));
  library->syncQueue()->setSuspended(true);
  library->syncWithLegacyCourseFeeds(false, NSOperationQueuePriorityNormal);
  library->syncWithLegacyCourseFeeds(false, NSOperationQueuePriorityVeryHigh);
  auto queued = library->syncQueue()->operations();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_TRUE(queued[0]->isCancelled());
  EXPECT_FALSE(queued[1]->isCancelled());
  EXPECT_EQ(queued[1]->queuePriority(), NSOperationQueuePriorityVeryHigh);
  library->syncQueue()->setSuspended(false);
  EXPECT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
  EXPECT_EQ(feedPathsRequested(), QStringList({"/one.xml"}));

  platform::setNetworkStatus(0);
  library->syncWithLegacyCourseFeedsIgnoreLastUpdateTime();
  EXPECT_EQ(library->syncQueue()->operationCount(), 0);
}

// A write changes what a material matches later in the same feed: once an item gave it its GUID,
// a second item with another GUID and the same enclosure no longer finds it.
TEST_F(EDLegacyRemoteSyncTest, AWrittenMaterialMatchesByItsNewValues) {
  auto course = addCourse(feedURL("/twice.xml"));
  auto existing = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialAV>(EDMaterialAV::entityName, main);
  existing->setStreamURL("http://media.other.test/same.mp3");
  existing->setTitle("Old");
  existing->setCourse(course);
  save();
  server->route(kFeedHost, "GET", "/twice.xml",
                feedAnswer(rss({{"g1", "First", "http://media.other.test/same.mp3", "audio/mpeg", 1, {}},
                                {"g2", "Second", "http://media.other.test/same.mp3", "audio/mpeg", 1, {}}})));
  sync();
  main->refreshObject(existing, false);
  EXPECT_EQ(existing->feedItemGUID(), "g1");
  EXPECT_EQ(existing->title(), "First");
  auto all = materialsOf<EDMaterial>(course);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1]->title(), "Second");
  EXPECT_EQ(all[1]->feedItemGUID(), "g2");
}

// An enclosure's reporting text is its query's "a" parameter, unescaped, when that carries a
// non-zero "v": keys are unescaped, values are not, a piece needs exactly one "=", the last wins.
TEST_F(EDLegacyRemoteSyncTest, ReportingParametersComeFromTheEnclosuresQuery) {
  const struct {
    const char *query, *reporting;
  } cases[] = {
      {"a=v%3D3%26k%3Dx", "v=3&k=x"},
      {"x=1&amp;a=v%3D2", "v=2"},
      {"%61=v%3D4", "v=4"},                  // the key unescaped
      {"a=v%3D1&amp;a=v%3D5%26n%3D1", "v=5&n=1"}, // the last "a" wins
      {"a=v%3D0%26k%3Dx", nullptr},          // "v" zero
      {"a=k%3Dx", nullptr},                  // no "v"
      {"a=v%3D1=2", nullptr},                // two "=": no piece
      {"b=v%3D1", nullptr},
      {"a=v%253D1", nullptr},                // "v" of the once-unescaped text only
      {"a=%zz", nullptr},                    // no unescaping
      {"a=%20", nullptr},                    // blank
  };
  std::vector<Episode> episodes; // titled in the order the materials are read back
  for (size_t i = 0; i < std::size(cases); ++i)
    episodes.push_back({QStringLiteral("g%1").arg(i), QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0')),
                        QStringLiteral("http://media.other.test/%1.mp3?").arg(i) + cases[i].query, "audio/mpeg", 1, {}});
  server->route(kFeedHost, "GET", "/reports.xml", feedAnswer(rss(episodes)));
  auto course = addCourse(feedURL("/reports.xml"));
  sync();
  auto all = materialsOf<EDMaterial>(course);
  ASSERT_EQ(all.size(), std::size(cases));
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(cases[i].query);
    if (cases[i].reporting) {
      EXPECT_EQ(all[i]->reportingParameters(), QString::fromUtf8(cases[i].reporting));
    } else
      EXPECT_TRUE(all[i]->reportingParameters().isNull());
  }
}

// The standard services stamp the cloud course list through the hook the cloud sync installs on
// the library, whenever it is installed.
TEST_F(EDLegacyRemoteSyncTest, StandardServicesStampTheCloudCourseListThroughTheLibrary) {
  const auto services = EDLegacyRemoteSyncServices::standardServices();
  ASSERT_TRUE(services.updateCloudSyncModificationDate);
  services.updateCloudSyncModificationDate(); // no hook yet: logged, nothing else
  int stamps = 0;
  EDCourseLibraryServices hooks;
  hooks.updateCloudSyncModificationDate = [&stamps] { ++stamps; };
  EDCourseLibrary::sharedInstance()->setServices(hooks);
  services.updateCloudSyncModificationDate();
  EXPECT_EQ(stamps, 1);
}

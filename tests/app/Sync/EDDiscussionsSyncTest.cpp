#include "DiscussionFixtureRoutes.h"
#include "StoreFixtureTest.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSPredicate.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDDiscussion.h"
#include "Model/EDDiscussionReply.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Network/EDStoreBagController.h"
#include "Sync/EDDiscussionRepliesSync.h"
#include "Sync/EDDiscussionUpdateOperation.h"
#include "Sync/EDDiscussionsSync.h"
#include "Sync/EDFollowOperation.h"
#include "Sync/EDReplyUpdateOperation.h"

#include <atomic>

using namespace lumora::test;

namespace {
const QString kHost = QString::fromLatin1(FixtureHost::kDirectory);
}

class EDDiscussionsSyncTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    EDStoreBagController::setSharedInstance(std::make_shared<EDStoreBagController>());
    discussions = std::make_shared<DiscussionFixture>();
    addDiscussionRoutes(*server, discussions);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    main = library->libraryMoc();
    for (const char *id : {"c1", "c2"}) {
      auto course =
          NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
      course->setCourseID(id);
      auto post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, main);
      post->setPostID(QString::fromLatin1(id) + "-p");
      post->setCourse(course);
    }
    save();
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [this](const NSNotification &n) { notified.push_back(n.userInfo().value("courseID").toString()); },
        kEDDiscussionsSyncDidGetDiscussionsNotification);
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    drainQueue(*library->syncQueue());
    main.reset();
    library.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    EDStoreBagController::setSharedInstance(nullptr);
    StoreTest::TearDown();
  }
  void save() {
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
  }
  void sync(const QString &courseID = "c1") {
    auto operation = std::make_shared<EDDiscussionsSync>(courseID, kHost);
    library->syncQueue()->addOperation(operation);
    EXPECT_TRUE(runUntil([&] { return operation->isFinished(); }, 0));
    waitForOtherThreads();
    processEvents();
  }
  void syncReplies(const QString &discussionID) {
    auto operation = std::make_shared<EDDiscussionRepliesSync>("c1", kHost, discussionID);
    library->syncQueue()->addOperation(operation);
    EXPECT_TRUE(runUntil([&] { return operation->isFinished(); }, 0));
    waitForOtherThreads();
    processEvents();
  }
  QStringList replyIDs(const QString &discussionID) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDDiscussionReply::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat("discussion.discussionID == %@", discussionID));
    NSErrorPtr error;
    QStringList out;
    for (const auto &r : main->executeFetchRequestOf<EDDiscussionReply>(request, &error))
      out.append(r->replyID());
    out.sort();
    return out;
  }
  std::vector<std::shared_ptr<EDDiscussion>> rows(const QString &format = "TRUEPREDICATE") {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDDiscussion::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(format));
    NSErrorPtr error;
    auto found = main->executeFetchRequestOf<EDDiscussion>(request, &error);
    std::sort(found.begin(), found.end(), [](auto &a, auto &b) { return a->discussionID() < b->discussionID(); });
    return found;
  }
  QStringList ids() {
    QStringList out;
    for (const auto &d : rows())
      out.append(d->discussionID());
    return out;
  }
  std::shared_ptr<EDDiscussion> row(const QString &id) {
    for (const auto &d : rows())
      if (d->discussionID() == id) return d;
    return nullptr;
  }

  std::shared_ptr<DiscussionFixture> discussions;
  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectContextPtr main;
  std::vector<QString> notified;
};

TEST_F(EDDiscussionsSyncTest, ListsArePrunedPerCourseAndASecondSyncChangesNothing) {
  for (const char *id : {"a", "b", "c"})
    discussions->addDiscussion(DiscussionFixture::discussionRecord(id, "c1", id));
  QVariantMap onPost = DiscussionFixture::discussionRecord("p", "c1", "On a post");
  onPost.insert("parentEntity", "POST");
  onPost.insert("postId", "c1-p");
  discussions->addDiscussion(onPost);
  discussions->addDiscussion(DiscussionFixture::discussionRecord("x", "c2", "Other course"));
  sync("c2");
  sync();
  EXPECT_EQ(ids(), (QStringList{"a", "b", "c", "p", "x"}));
  ASSERT_TRUE(row("p")->post());
  EXPECT_EQ(row("p")->post()->postID(), "c1-p");
  EXPECT_EQ(notified, (std::vector<QString>{"c2", "c1"}));

  // Nothing new: nothing saved.
  std::atomic<int> saves = 0;
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [&](const NSNotification &n) { saves += n.object().identity() != main.get(); },
      NSManagedObjectContextDidSaveNotification);
  sync();
  EXPECT_EQ(saves, 0);

  // A discussion the server drops goes; a redaction made on the server lands.
  discussions->removeDiscussion("b");
  discussions->redactDiscussion("a");
  sync();
  EXPECT_EQ(ids(), (QStringList{"a", "c", "p", "x"}));
  EXPECT_TRUE(row("a")->redacted());
  EXPECT_GE(saves, 1);

  // An empty list empties the course, never another course.
  for (const char *id : {"a", "c", "p"})
    discussions->removeDiscussion(id);
  sync();
  EXPECT_EQ(ids(), QStringList{"x"});
}

TEST_F(EDDiscussionsSyncTest, FollowMarksAndTheirExceptions) {
  for (const char *id : {"a", "b", "c", "d"})
    discussions->addDiscussion(DiscussionFixture::discussionRecord(id, "c1", id));
  discussions->addDiscussion(DiscussionFixture::discussionRecord("x", "c2", "x"));
  sync("c2");
  sync();
  // c followed locally, d followed and hidden, x followed in another course.
  row("c")->setFollowed(true);
  row("d")->setFollowed(true);
  row("d")->setHidden(true);
  row("x")->setFollowed(true);
  save();
  // The server hides nothing, so keep d hidden on its side too.
  QVariantMap hidden = DiscussionFixture::discussionRecord("d", "c1", "d");
  hidden.insert("isVisible", false);
  discussions->removeDiscussion("d");
  discussions->addDiscussion(hidden);

  // An empty followed list clears nothing.
  sync();
  EXPECT_TRUE(row("c")->isFollowed());

  server->route(kHost, "GET", "/Servalon/QXStudent.svx/ra/courses/c1/followed/discussions",
                HTTPScriptedResponse::text(200, R"([{"externalId":"a"},{"externalId":"b"}])", "application/json"));
  server->route(kHost, "GET", "/Servalon/QXStudent.svx/ra/courses/c1/followed/posts",
                HTTPScriptedResponse::text(200, R"([{"externalId":"c1-p"}])", "application/json"));
  sync();
  EXPECT_TRUE(row("a")->isFollowed());
  EXPECT_TRUE(row("b")->isFollowed());
  EXPECT_FALSE(row("c")->isFollowed());
  EXPECT_TRUE(row("d")->isFollowed()) << "hidden discussions keep their mark";
  EXPECT_TRUE(row("x")->isFollowed()) << "another course's marks stay";
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDPost::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat("postID == %@", QString("c1-p")));
  NSErrorPtr error;
  const auto posts = main->executeFetchRequestOf<EDPost>(request, &error);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_TRUE(posts[0]->isFollowed());
}

TEST_F(EDDiscussionsSyncTest, AFailedListChangesNothingAndStillNotifies) {
  discussions->addDiscussion(DiscussionFixture::discussionRecord("a", "c1", "a"));
  sync();
  server->setFault(kHost, "GET", "/Servalon/QXStudent.svx/ra/courses/c1/discussions", FixtureFault::withStatus(500));
  sync();
  EXPECT_EQ(ids(), QStringList{"a"});
  EXPECT_EQ(notified.size(), 2u);

  auto cancelled = std::make_shared<EDDiscussionsSync>("c1", kHost);
  cancelled->cancel();
  library->syncQueue()->addOperation(cancelled);
  EXPECT_TRUE(runUntil([&] { return cancelled->isFinished(); }, 0));
  processEvents();
  EXPECT_EQ(notified.size(), 2u) << "a sync cancelled before it starts posts nothing";
}

TEST_F(EDDiscussionsSyncTest, RepliesArePrunedPerDiscussionAndRedactionsLand) {
  for (const char *id : {"a", "b"})
    discussions->addDiscussion(DiscussionFixture::discussionRecord(id, "c1", id));
  for (const char *id : {"r1", "r2", "r3"})
    discussions->addReply("a", DiscussionFixture::replyRecord(id, id));
  discussions->addReply("b", DiscussionFixture::replyRecord("s1", "other"));
  sync();
  std::vector<QString> replyNotes;
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [&](const NSNotification &n) { replyNotes.push_back(n.userInfo().value("discussionID").toString()); },
      kEDDiscussionRepliesSyncDidGetRepliesNotification);
  syncReplies("a");
  syncReplies("b");
  EXPECT_EQ(replyIDs("a"), (QStringList{"r1", "r2", "r3"}));
  EXPECT_EQ(replyNotes, (std::vector<QString>{"a", "b"}));
  std::atomic<int> saves = 0;
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [&](const NSNotification &n) { saves += n.object().identity() != main.get(); },
      NSManagedObjectContextDidSaveNotification);
  syncReplies("a");
  EXPECT_EQ(saves, 0) << "an identical answer saves nothing";
  replyNotes.erase(replyNotes.end() - 1);

  // A reply made and a reply redacted through the fixture show in the next sync.
  discussions->redactReply("a", "r2");
  discussions->addReply("a", DiscussionFixture::replyRecord("r4", "late"));
  syncReplies("a");
  EXPECT_EQ(replyIDs("a"), (QStringList{"r1", "r2", "r3", "r4"}));
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDDiscussionReply::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat("replyID == %@", QString("r2")));
  NSErrorPtr error;
  const auto redacted = main->executeFetchRequestOf<EDDiscussionReply>(request, &error);
  ASSERT_EQ(redacted.size(), 1u);
  EXPECT_TRUE(redacted[0]->redacted());
  EXPECT_FALSE(redacted[0]->studentAuthor());

  // Omitted replies go; an empty answer empties the discussion; other discussions keep theirs.
  discussions->removeDiscussion("a");
  discussions->addDiscussion(DiscussionFixture::discussionRecord("a", "c1", "a"));
  discussions->addReply("a", DiscussionFixture::replyRecord("r3", "r3"));
  syncReplies("a");
  EXPECT_EQ(replyIDs("a"), QStringList{"r3"});
  discussions->removeDiscussion("a");
  discussions->addDiscussion(DiscussionFixture::discussionRecord("a", "c1", "a"));
  syncReplies("a");
  EXPECT_TRUE(replyIDs("a").isEmpty());
  EXPECT_EQ(replyIDs("b"), QStringList{"s1"});

  // A failed fetch removes nothing and still notifies.
  server->setFault(kHost, "GET", "/Servalon/QXStudent.svx/ra/courses/c1/discussions/b/replies",
                   FixtureFault::withStatus(500));
  syncReplies("b");
  EXPECT_EQ(replyIDs("b"), QStringList{"s1"});
  EXPECT_EQ(replyNotes.size(), 6u);
}

TEST_F(EDDiscussionsSyncTest, ReadStatusesOnlyMoveForward) {
  const QString t1 = "2026-03-01T00:00:00.000 +0000", t2 = "2026-03-02T00:00:00.000 +0000",
                t3 = "2026-03-03T00:00:00.000 +0000";
  for (const char *id : {"a", "b", "c", "d", "e", "f"})
    discussions->addDiscussion(DiscussionFixture::discussionRecord(id, "c1", id));
  sync();
  auto set = [&](const char *id, bool read, quint32 readReplies, const QString &viewed) {
    auto d = row(id);
    d->setRead(read);
    d->setReadRepliesCount(readReplies);
    d->setTotalRepliesCount(9);
    if (!viewed.isNull()) {
      d->setLatestViewedItemCreateTimeString(viewed);
      d->setLatestViewedItemCreateTime(EDUtil::dateForQXServerFormattedString(viewed));
    }
  };
  set("a", true, 5, t2);
  set("b", false, 5, t2);
  set("c", false, 0, QString());
  set("d", false, 0, t2);
  set("e", false, 0, t2);
  row("a")->course()->setCourseURL("https://" + kHost + "/c/c1");
  save();
  auto status = [](const char *id, bool viewed, int total, int read, const QString &latest, const QString &seen) {
    QVariantMap s{
        {"discussionId", id}, {"isViewed", viewed}, {"numberOfReplies", total}, {"numberOfViewedReplies", read}};
    if (!latest.isNull()) s.insert("dateOfLatestActivity", latest);
    if (!seen.isNull()) s.insert("dateOfLatestViewedActivity", seen);
    return QVariant(s);
  };
  discussions->setStatuses("c1", {status("a", false, 4, 3, t3, t1),        // older server position
                                  status("b", true, 9, 7, QString(), t3),  // newer server position
                                  status("c", false, 9, 0, t1, QString()), // neither has one
                                  status("d", false, 9, 0, t1, t2),        // equal texts
                                  status("e", false, 9, 0, t1, QString()), // server has none
                                  status("zz", true, 1, 1, t1, t1)});      // not in the store
  server->setFault(kHost, "PUT", "/Servalon/QXStudent.svx/ra/courses/c1/discussions-status",
                   FixtureFault::withStatus(500));
  sync();
  struct Expect {
    const char *id;
    bool read;
    quint32 total, readReplies;
    QString viewed;
    bool flagged;
  };
  const Expect expected[] = {
      {"a", true, 4, 5, t2, true},   {"b", true, 9, 7, t3, false}, {"c", false, 9, 0, QString(), false},
      {"d", false, 9, 0, t2, false}, {"e", false, 9, 0, t2, true},
  };
  for (const auto &e : expected) {
    const auto d = row(e.id);
    EXPECT_EQ(d->isRead(), e.read) << e.id;
    EXPECT_EQ(d->totalRepliesCount(), e.total) << e.id;
    EXPECT_EQ(d->readRepliesCount(), e.readReplies) << e.id;
    EXPECT_EQ(d->latestViewedItemCreateTimeString(), e.viewed) << e.id;
    EXPECT_EQ(d->latestViewedItemCreateTimeRequiresSync(), e.flagged) << e.id << " (the refused send keeps flags)";
  }
  ASSERT_EQ(server->requestsTo(kHost).back().method, "PUT") << "the flagged positions were offered";
  EXPECT_EQ(row("a")->latestItemCreateTimeString(), t3);
  EXPECT_EQ(row("b")->latestItemCreateTimeString(), row("b")->createDateString()) << "no newest item: its own date";
  EXPECT_EQ(ids().size(), 6) << "statuses create no rows";

  // Once the server takes them, the flags clear, and the statuses were sent once.
  server->clearFaults();
  const size_t before = discussions->putStatuses().size();
  sync();
  EXPECT_FALSE(row("a")->latestViewedItemCreateTimeRequiresSync());
  EXPECT_FALSE(row("e")->latestViewedItemCreateTimeRequiresSync());
  ASSERT_EQ(discussions->putStatuses().size(), before + 1);
  discussions->setStatuses("c1", {});
  sync();
  EXPECT_EQ(discussions->putStatuses().size(), before + 1) << "nothing pending, nothing sent";
}

TEST_F(EDDiscussionsSyncTest, EachCoursesReadPositionsGoToItsOwnHost) {
  const QString pod = QString::fromLatin1(FixtureHost::kTeacherPod);
  auto other = std::make_shared<DiscussionFixture>();
  addDiscussionRoutes(*server, other, {defaultStoreFixtureAccount()}, pod);
  discussions->addDiscussion(DiscussionFixture::discussionRecord("a", "c1", "a"));
  discussions->addDiscussion(DiscussionFixture::discussionRecord("x", "c2", "x"));
  sync("c2");
  sync();
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
  NSErrorPtr error;
  for (const auto &course : main->executeFetchRequestOf<EDEnhancedCourse>(request, &error))
    course->setCourseURL(course->courseID() == "c1" ? "https://" + kHost + "/c/c1" : "https://" + pod + "/c/c2");
  for (const char *id : {"a", "x"}) {
    row(id)->setLatestViewedItemCreateTimeString("2026-03-02T00:00:00.000 +0000");
    row(id)->setLatestViewedItemCreateTimeRequiresSync(true);
  }
  save();
  sync();
  ASSERT_EQ(discussions->putStatuses().size(), 1u);
  EXPECT_EQ(discussions->putStatuses()[0].size(), 1);
  EXPECT_EQ(discussions->putStatuses()[0][0].toMap().value("discussionId"), "a");
  ASSERT_EQ(other->putStatuses().size(), 1u) << "c2's position went to c2's host";
  EXPECT_EQ(other->putStatuses()[0][0].toMap().value("discussionId"), "x");
  EXPECT_FALSE(row("x")->latestViewedItemCreateTimeRequiresSync());
}

TEST_F(EDDiscussionsSyncTest, UpdatesReachTheStoreOnlyOnceTheServerTookThem) {
  for (const char *id : {"a", "b"})
    discussions->addDiscussion(DiscussionFixture::discussionRecord(id, "c1", id));
  discussions->addReply("a", DiscussionFixture::replyRecord("r1", "Hello"));
  sync();
  syncReplies("a");
  auto runOp = [&](const std::shared_ptr<NSOperation> &operation) {
    library->syncQueue()->addOperation(operation);
    EXPECT_TRUE(runUntil([&] { return operation->isFinished(); }, 0));
    waitForOtherThreads();
    processEvents();
  };

  // A student may not hide: no request goes out and nothing changes.
  auto hide = std::make_shared<EDDiscussionUpdateOperation>("b", "c1", kHost);
  hide->setIsVisible(false);
  runOp(hide);
  EXPECT_FALSE(row("b")->hidden());

  // A refused redaction changes nothing; an accepted one clears the row.
  const QString path = "/Servalon/QXStudent.svx/ra/courses/c1/discussions/a";
  server->setFault(kHost, "PUT", path, FixtureFault::withStatus(500));
  auto redact = std::make_shared<EDDiscussionUpdateOperation>("a", "c1", kHost);
  redact->setIsRedacted(true);
  runOp(redact);
  EXPECT_FALSE(row("a")->redacted());
  EXPECT_EQ(row("a")->title(), "a");
  server->clearFaults();
  redact = std::make_shared<EDDiscussionUpdateOperation>("a", "c1", kHost);
  redact->setIsRedacted(true);
  runOp(redact);
  EXPECT_TRUE(row("a")->redacted());
  EXPECT_TRUE(row("a")->title().isEmpty());

  auto redactReply = std::make_shared<EDReplyUpdateOperation>("r1", "a", "c1", kHost);
  redactReply->setIsRedacted(true);
  runOp(redactReply);
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDDiscussionReply::entityName);
  NSErrorPtr error;
  const auto replies = main->executeFetchRequestOf<EDDiscussionReply>(request, &error);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0]->redacted());
  EXPECT_FALSE(replies[0]->studentAuthor());

  runOp(EDFollowOperation::initWithFollowDiscussionID(true, "b", "c1", kHost));
  EXPECT_TRUE(row("b")->isFollowed());
  EXPECT_EQ(discussions->followed("c1", 0), std::set<QString>{"b"});
  runOp(EDFollowOperation::initWithFollowPostID(true, "c1-p", "c1", kHost));
  auto posts = NSFetchRequest::fetchRequestWithEntityName(EDPost::entityName);
  posts->setPredicate(NSPredicate::predicateWithFormat("postID == %@", QString("c1-p")));
  ASSERT_EQ(main->executeFetchRequestOf<EDPost>(posts, &error).size(), 1u);
  EXPECT_TRUE(main->executeFetchRequestOf<EDPost>(posts, &error)[0]->isFollowed());
  server->setFault(kHost, "DELETE", "/Servalon/QXStudent.svx/ra/courses/c1/discussions/b/unfollow",
                   FixtureFault::withStatus(500));
  runOp(EDFollowOperation::initWithFollowDiscussionID(false, "b", "c1", kHost));
  EXPECT_TRUE(row("b")->isFollowed()) << "a refused unfollow keeps the mark";
}

// The replies screen records a later read position just as the sync stores a decision it made on
// the earlier one: the merge of an older server position never replaces it, and the end of a send
// of the earlier one never clears its flag, so the later position is kept and sent.
TEST_F(EDDiscussionsSyncTest, AReadPositionIsReplacedOnlyByALaterOne) {
  const QString t1 = "2026-03-01T00:00:00.000 +0000", t2 = "2026-03-02T00:00:00.000 +0000",
                t3 = "2026-03-03T00:00:00.000 +0000";
  struct Case {
    const char *name;
    QString local;
    bool localFlag;
    QString server;
    const char *interruptedWrite; // the attribute whose save gets a later position under it
    bool flaggedAtEnd;
    QStringList sent;
  } cases[] = {
      {"an older server position merged", t1, false, t2, "latestViewedItemCreateTimeString", false, {t3}},
      {"the send of an earlier position ends", t2, true, t1, "latestViewedItemCreateTimeRequiresSync", true, {t2}},
  };
  discussions->addDiscussion(DiscussionFixture::discussionRecord("a", "c1", "a"));
  sync();
  row("a")->course()->setCourseURL("https://" + kHost + "/c/c1");
  save();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto a = row("a");
    a->setLatestViewedItemCreateTimeString(c.local);
    a->setLatestViewedItemCreateTime(EDUtil::dateForQXServerFormattedString(c.local));
    a->setLatestViewedItemCreateTimeRequiresSync(c.localFlag);
    save();
    discussions->setStatuses("c1", {QVariantMap{{"discussionId", "a"},
                                                {"isViewed", true},
                                                {"numberOfReplies", 0},
                                                {"numberOfViewedReplies", 0},
                                                {"dateOfLatestViewedActivity", c.server}}});
    const size_t sentBefore = discussions->putStatuses().size();
    // On the sync's thread, as its context is about to store the decision: a later position
    // lands in the store through a context of its own, as the screen's save would.
    std::atomic<bool> interrupted{false};
    const QString key = c.interruptedWrite;
    NSNotificationCenter::defaultCenter()->addObserver(
        &interrupted,
        [&](const NSNotification &n) {
          const auto context = n.object().sharedAs<NSManagedObjectContext>();
          if (!context || context == main || interrupted) return;
          bool deciding = false;
          for (const auto &object : context->updatedObjects())
            deciding =
                deciding || (std::dynamic_pointer_cast<EDDiscussion>(object) && object->changedValues().contains(key));
          if (!deciding) return;
          interrupted = true;
          auto screen = library->libraryDb()->newManagedObjectContext();
          auto request = NSFetchRequest::fetchRequestWithEntityName(EDDiscussion::entityName);
          request->setPredicate(NSPredicate::predicateWithFormat("discussionID == %@", QString("a")));
          NSErrorPtr error;
          const auto found = screen->executeFetchRequestOf<EDDiscussion>(request, &error);
          ASSERT_EQ(found.size(), 1u);
          found[0]->setLatestViewedItemCreateTimeString(t3);
          found[0]->setLatestViewedItemCreateTime(EDUtil::dateForQXServerFormattedString(t3));
          found[0]->setLatestViewedItemCreateTimeRequiresSync(true);
          ASSERT_TRUE(screen->save(&error));
        },
        NSManagedObjectContextWillSaveNotification);
    sync();
    NSNotificationCenter::defaultCenter()->removeObserver(&interrupted);
    ASSERT_TRUE(interrupted);

    main->reset();
    a = row("a");
    EXPECT_EQ(a->latestViewedItemCreateTimeString(), t3);
    EXPECT_EQ(a->latestViewedItemCreateTime(), EDUtil::dateForQXServerFormattedString(t3));
    EXPECT_EQ(a->latestViewedItemCreateTimeRequiresSync(), c.flaggedAtEnd);
    QStringList sent;
    const auto puts = discussions->putStatuses();
    for (size_t i = sentBefore; i < puts.size(); ++i)
      for (const QVariant &status : puts[i])
        sent << status.toMap().value("dateOfLatestViewedActivity").toString();
    EXPECT_EQ(sent, c.sent);
  }
}

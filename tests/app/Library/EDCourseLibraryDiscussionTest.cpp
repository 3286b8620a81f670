#include "DiscussionFixtureRoutes.h"
#include "StoreFixtureTest.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSPredicate.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDDiscussion.h"
#include "Model/EDDiscussionReply.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Network/EDStoreBagController.h"
#include "Sync/EDDiscussionRepliesSync.h"
#include "Sync/EDDiscussionUpdateOperation.h"
#include "Sync/EDDiscussionsSync.h"
#include "Sync/EDFollowOperation.h"
#include "Sync/EDReplyUpdateOperation.h"

#include <atomic>
#include <functional>

using namespace lumora::test;

namespace {

const QString kHost = QString::fromLatin1(FixtureHost::kDirectory);

// The bag with the passive update time the test chooses (none by default).
class PassiveTimeBag : public EDStoreBagController {
public:
  QVariant cachedValueForKey(const QString &key) const override {
    if (key == kEDBagDiscussionsPassiveUpdateTimeKey) return passiveTime;
    return EDStoreBagController::cachedValueForKey(key);
  }
  QVariant passiveTime;
};

} // namespace

class EDCourseLibraryDiscussionTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    bag = std::make_shared<PassiveTimeBag>();
    EDStoreBagController::setSharedInstance(bag);
    discussions = std::make_shared<DiscussionFixture>();
    addDiscussionRoutes(*server, discussions);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    main = library->libraryMoc();
    for (const QString &name : {kEDFollowOperationQueueDidChange, kEDDiscussionUpdateOperationQueueDidChange,
                                kEDReplyUpdateOperationQueueDidChange})
      NSNotificationCenter::defaultCenter()->addObserver(
          this, [this, name](const NSNotification &n) { note(name, n); }, name);
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    drainQueue(*library->syncQueue());
    waitForOtherThreads();
    main.reset();
    library.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    EDStoreBagController::setSharedInstance(nullptr);
    StoreTest::TearDown();
  }

  // Completions post from the operations' threads.
  void note(const QString &name, const NSNotification &n) {
    std::lock_guard lock(m_notesMutex);
    EXPECT_EQ(n.object().identity(), static_cast<const void *>(library.get())) << name.toStdString();
    ++m_notes[name];
  }
  int notes(const QString &name) {
    std::lock_guard lock(m_notesMutex);
    return m_notes[name];
  }

  std::shared_ptr<EDEnhancedCourse> addCourse(const QString &id, bool allowsDiscussion = true) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
    course->setCourseID(id);
    course->setCourseURL("https://" + kHost + "/c/" + id);
    course->setPublishState(1);
    course->setAllowsDiscussion(allowsDiscussion);
    return course;
  }
  void save() {
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
  }
  std::vector<NSOperationPtr> queued() const { return library->syncQueue()->operations(); }
  bool drain() {
    library->syncQueue()->setSuspended(false);
    const bool done = runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0);
    waitForOtherThreads();
    processEvents();
    return done;
  }
  template <class Row> std::shared_ptr<Row> row(const QString &entity, const char *key, const QString &id) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
    request->setPredicate(NSPredicate::predicateWithFormat(QString::fromLatin1(key) + " == %@", id));
    NSErrorPtr error;
    auto found = main->executeFetchRequestOf<Row>(request, &error);
    return found.empty() ? nullptr : found.front();
  }
  std::shared_ptr<EDDiscussion> discussion(const QString &id) {
    return row<EDDiscussion>(EDDiscussion::entityName, "discussionID", id);
  }

  std::shared_ptr<PassiveTimeBag> bag;
  std::shared_ptr<DiscussionFixture> discussions;
  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectContextPtr main;

private:
  std::mutex m_notesMutex;
  std::map<QString, int> m_notes;
};

// A plain sync waits behind one already queued at normal or higher priority; an urgent one never
// does. Courses that are missing, collections or closed to discussion get none.
TEST_F(EDCourseLibraryDiscussionTest, DiscussionSyncsAreDeDuplicatedByPriority) {
  addCourse("c1")->setDiscussionStatusRefreshURL("https://" + kHost + "/status/c1");
  addCourse("c2");
  addCourse("closed", false);
  auto legacy = NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, main);
  legacy->setCourseID("legacy");
  save();
  discussions->addDiscussion(DiscussionFixture::discussionRecord("a", "c1", "Hello"));
  library->syncQueue()->setSuspended(true);

  library->syncDiscussionsWithCourseID("c1", false, true);
  library->syncDiscussionsWithCourseID("c1", false, false);
  ASSERT_EQ(queued().size(), 1u);
  library->syncDiscussionsWithCourseID("c1", true, false);
  // An urgent sync counts as one waiting for a later plain one.
  library->syncDiscussionsWithCourseID("c2", true, false);
  library->syncDiscussionsWithCourseID("c2", false, false);
  for (const char *id : {"missing", "legacy", "closed", ""})
    library->syncDiscussionsWithCourseID(id, true, true);
  const auto ops = queued();
  ASSERT_EQ(ops.size(), 3u);
  auto first = std::dynamic_pointer_cast<EDDiscussionsSync>(ops[0]);
  auto urgent = std::dynamic_pointer_cast<EDDiscussionsSync>(ops[1]);
  ASSERT_TRUE(first && urgent);
  EXPECT_EQ(first->queuePriority(), NSOperationQueuePriorityNormal);
  EXPECT_TRUE(first->shouldProcessAuthRequest());
  EXPECT_EQ(first->hostname(), kHost);
  EXPECT_EQ(first->statusRefreshURL().absoluteString(), "https://" + kHost + "/status/c1");
  EXPECT_EQ(urgent->queuePriority(), NSOperationQueuePriorityVeryHigh);
  EXPECT_FALSE(urgent->shouldProcessAuthRequest());
  auto other = std::dynamic_pointer_cast<EDDiscussionsSync>(ops[2]);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->courseID(), "c2");
  EXPECT_TRUE(other->statusRefreshURL().isNil()) << "no refresh URL, none set";

  const struct {
    const char *courseID;
    NSInteger minimum;
    size_t count;
  } lookups[] = {{"c1", NSOperationQueuePriorityNormal, 2},  {"c1", NSOperationQueuePriorityVeryHigh, 1},
                 {"c1", NSOperationQueuePriorityLow, 2},     {"c2", NSOperationQueuePriorityNormal, 1},
                 {"closed", NSOperationQueuePriorityLow, 0}, {"", NSOperationQueuePriorityLow, 0}};
  for (const auto &l : lookups)
    EXPECT_EQ(library->queuedDiscussionsSyncOperationsForCourseID(l.courseID, l.minimum).size(), l.count)
        << l.courseID << " at " << l.minimum;

  // Replies are queued whatever waits, and for a course closed to discussion too.
  library->syncRepliesWithCourseID("closed", "d1", true, true);
  library->syncRepliesWithCourseID("closed", "d1", false, false);
  library->syncRepliesWithCourseID("missing", "d1", true, true);
  const auto withReplies = queued();
  ASSERT_EQ(withReplies.size(), 5u);
  auto replies = std::dynamic_pointer_cast<EDDiscussionRepliesSync>(withReplies[3]);
  ASSERT_TRUE(replies);
  EXPECT_EQ(replies->courseID(), "closed");
  EXPECT_EQ(replies->discussionID(), "d1");
  EXPECT_EQ(replies->hostname(), kHost);
  EXPECT_EQ(replies->queuePriority(), NSOperationQueuePriorityVeryHigh);
  EXPECT_TRUE(replies->shouldProcessAuthRequest());
  EXPECT_EQ(withReplies[4]->queuePriority(), NSOperationQueuePriorityNormal);

  // The queued syncs reach the server; once they ran, a plain sync queues again.
  ASSERT_TRUE(drain());
  ASSERT_TRUE(discussion("a"));
  EXPECT_EQ(discussion("a")->title(), "Hello");
  library->syncQueue()->setSuspended(true);
  library->syncDiscussionsWithCourseID("c1", false, false);
  EXPECT_EQ(queued().size(), 1u);
}

// The two moderation registries behave alike: an entry per item from queueing to completion, a
// newer update replacing the entry, and the first completion removing it while the second waits.
TEST_F(EDCourseLibraryDiscussionTest, UpdatesAreRegisteredUntilTheyFinish) {
  addCourse("c1");
  save();
  discussions->addDiscussion(DiscussionFixture::discussionRecord("a", "c1", "a"));
  discussions->addReply("a", DiscussionFixture::replyRecord("r1", "Hello"));
  library->syncDiscussionsWithCourseID("c1", true, false);
  library->syncRepliesWithCourseID("c1", "a", true, false);
  ASSERT_TRUE(drain());
  ASSERT_TRUE(discussion("a"));

  struct Case {
    const char *name;
    QString notification, id;
    std::function<void()> update;
    std::function<bool(const QString &)> has;
    std::function<void(const QString &)> remove;
    std::function<NSOperationPtr()> entry;
    std::function<bool()> landed;
  };
  const Case cases[] = {
      {"reply", kEDReplyUpdateOperationQueueDidChange, "r1",
       [&] { library->updateReplyWithID("r1", "a", "c1", kHost, true, std::nullopt); },
       [&](const QString &id) { return library->hasQueuedReplyUpdateOperationWithReplyID(id); },
       [&](const QString &id) { library->removeQueuedReplyUpdateOperationWithID(id); },
       [&]() -> NSOperationPtr {
         const auto r = library->queuedReplyUpdateOperations();
         return r.count("r1") ? r.at("r1") : nullptr;
       },
       [&] { return row<EDDiscussionReply>(EDDiscussionReply::entityName, "replyID", "r1")->redacted(); }},
      {"discussion", kEDDiscussionUpdateOperationQueueDidChange, "a",
       [&] { library->updateDiscussionWithID("a", "c1", kHost, true, std::nullopt); },
       [&](const QString &id) { return library->hasQueuedDiscussionUpdateOperationWithDiscussionID(id); },
       [&](const QString &id) { library->removeQueuedDiscussionUpdateOperationWithID(id); },
       [&]() -> NSOperationPtr {
         const auto r = library->queuedDiscussionUpdateOperations();
         return r.count("a") ? r.at("a") : nullptr;
       },
       [&] { return discussion("a")->redacted(); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const int before = notes(c.notification);
    library->syncQueue()->setSuspended(true);
    c.update();
    const auto first = c.entry();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->queuePriority(), NSOperationQueuePriorityVeryHigh);
    EXPECT_TRUE(c.has(c.id));
    EXPECT_FALSE(c.has(QString()));
    EXPECT_FALSE(c.has(""));
    c.update();
    const auto second = c.entry();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first) << "the newer update holds the entry";
    EXPECT_EQ(notes(c.notification), before + 2);
    ASSERT_EQ(queued().size(), 2u) << "both updates run";

    // Hold the second back so that the first one's completion is seen on its own.
    auto gate = NSBlockOperation::blockOperationWithBlock([] {});
    second->addDependency(gate);
    library->syncQueue()->setSuspended(false);
    ASSERT_TRUE(runUntil([&] { return first->isFinished() && notes(c.notification) == before + 3; }, 0));
    EXPECT_FALSE(c.has(c.id)) << "the first completion removes the second's entry";
    EXPECT_FALSE(second->isFinished());
    EXPECT_TRUE(c.landed()) << "the server took the change and the store has it";

    NSOperationQueue::mainQueue()->addOperation(gate);
    ASSERT_TRUE(drain());
    EXPECT_EQ(notes(c.notification), before + 4) << "the second completion announces a removal too";

    // A nil ID changes nothing; an unknown one is still announced.
    c.remove(QString());
    EXPECT_EQ(notes(c.notification), before + 4);
    c.remove("zz");
    EXPECT_EQ(notes(c.notification), before + 5);
  }
  EXPECT_EQ(notes(kEDFollowOperationQueueDidChange), 0);
}

// A second follow or unfollow of an item waits for nothing: it is dropped while the first one is
// queued. Discussions and posts share the registry but only block their own kind.
TEST_F(EDCourseLibraryDiscussionTest, FollowsOfAQueuedItemAreDropped) {
  addCourse("c1");
  save();
  discussions->addDiscussion(DiscussionFixture::discussionRecord("b", "c1", "b"));
  library->syncDiscussionsWithCourseID("c1", true, false);
  ASSERT_TRUE(drain());
  ASSERT_TRUE(discussion("b"));

  library->syncQueue()->setSuspended(true);
  library->followDiscussionWithID("b", "c1", kHost);
  library->unfollowDiscussionWithID("b", "c1", kHost);
  library->followDiscussionWithID("b", "c1", kHost);
  ASSERT_EQ(queued().size(), 1u);
  auto follow = std::dynamic_pointer_cast<EDFollowOperation>(queued()[0]);
  ASSERT_TRUE(follow);
  EXPECT_TRUE(follow->follow());
  EXPECT_EQ(follow->queuePriority(), NSOperationQueuePriorityVeryHigh);
  EXPECT_EQ(notes(kEDFollowOperationQueueDidChange), 1);
  EXPECT_TRUE(library->hasQueuedFollowOperationWithDiscussionID("b"));
  EXPECT_FALSE(library->hasQueuedFollowOperationWithPostID("b"));
  EXPECT_FALSE(library->hasQueuedFollowOperationWithDiscussionID(""));

  ASSERT_TRUE(drain());
  EXPECT_TRUE(library->queuedFollowOperations().empty());
  EXPECT_EQ(notes(kEDFollowOperationQueueDidChange), 2);
  EXPECT_EQ(discussions->followed("c1", 0), std::set<QString>{"b"});
  EXPECT_TRUE(discussion("b")->isFollowed());

  // Once the follow finished, an unfollow is queued and runs.
  library->unfollowDiscussionWithID("b", "c1", kHost);
  ASSERT_TRUE(drain());
  EXPECT_TRUE(discussions->followed("c1", 0).empty());
  EXPECT_FALSE(discussion("b")->isFollowed());
  EXPECT_EQ(notes(kEDFollowOperationQueueDidChange), 4);

  // A discussion and a post named alike: the queued discussion follow blocks nothing for the
  // post, whose operation then holds the shared entry. Cancelled operations leave the registry.
  library->syncQueue()->setSuspended(true);
  library->followDiscussionWithID("x", "c1", kHost);
  library->followPostWithID("x", "c1", kHost);
  library->unfollowPostWithID("x", "c1", kHost);
  ASSERT_EQ(queued().size(), 2u);
  EXPECT_TRUE(library->hasQueuedFollowOperationWithPostID("x"));
  EXPECT_FALSE(library->hasQueuedFollowOperationWithDiscussionID("x"));
  ASSERT_EQ(library->queuedFollowOperations().size(), 1u);
  EXPECT_EQ(library->queuedFollowOperations().at("x")->followType(), 1);
  library->syncQueue()->cancelAllOperations();
  ASSERT_TRUE(drain());
  EXPECT_TRUE(library->queuedFollowOperations().empty());
  EXPECT_TRUE(discussions->followed("c1", 1).empty()) << "cancelled before they started";
}

// The passive refresh syncs the visible courses the user takes or teaches whose list is older than
// the bag's time, and stamps each of them, even one whose sync already waits.
TEST_F(EDCourseLibraryDiscussionTest, PassiveRefreshSyncsStaleCoursesAndStampsThem) {
  const NSDate now = NSDate::date();
  const struct {
    const char *id;
    bool allowsDiscussion;
    NSInteger hidden, enrollState;
    double age;
    bool refreshed;
  } courses[] = {
      {"stale", true, 0, 0, 7200, true},    {"teaches", true, 0, 2, 7200, true},
      {"waiting", true, 0, 0, 7200, true},  {"fresh", true, 0, 0, 60, false},
      {"pending", true, 0, 1, 7200, false}, {"hidden", true, 1, 0, 7200, false},
      {"closed", false, 0, 0, 7200, false}, {"withdrawn", true, 0, -1, 7200, false},
  };
  for (const auto &c : courses) {
    auto course = addCourse(c.id, c.allowsDiscussion);
    course->setHidden(c.hidden);
    course->setEnrollState(c.enrollState);
    course->setLastDiscussionSyncTime(now.dateByAddingTimeInterval(-c.age));
  }
  save();
  library->syncQueue()->setSuspended(true);
  library->syncDiscussionsWithCourseID("waiting", false, false);
  ASSERT_EQ(queued().size(), 1u);

  // Without the bag's time, nothing.
  library->refreshAllDiscussions();
  EXPECT_EQ(queued().size(), 1u);

  bag->passiveTime = 3600;
  library->refreshAllDiscussions();
  EXPECT_FALSE(main->hasChanges()) << "the stamps are saved";
  for (const auto &c : courses) {
    SCOPED_TRACE(c.id);
    const auto course = row<EDEnhancedCourse>(EDEnhancedCourse::entityName, "courseID", c.id);
    ASSERT_TRUE(course);
    ASSERT_TRUE(course->lastDiscussionSyncTime());
    EXPECT_DOUBLE_EQ(course->lastDiscussionSyncTime()->timeIntervalSinceDate(now), c.refreshed ? 0.0 : -c.age);
    const auto syncs = library->queuedDiscussionsSyncOperationsForCourseID(c.id, NSOperationQueuePriorityLow);
    EXPECT_EQ(syncs.size(), c.refreshed ? 1u : 0u);
    for (const auto &sync : syncs) {
      EXPECT_EQ(sync->queuePriority(), NSOperationQueuePriorityNormal);
      EXPECT_FALSE(sync->shouldProcessAuthRequest());
    }
  }
  EXPECT_EQ(queued().size(), 3u);
}

// Completions remove entries on the queue's thread while the main thread keeps adding and asking:
// every entry still comes and goes exactly once (an unguarded registry shows under the thread
// sanitizer).
TEST_F(EDCourseLibraryDiscussionTest, RegistriesTakeCompletionsFromTheQueueThread) {
  addCourse("c1");
  save();
  constexpr int kCount = 60;
  for (int i = 0; i < kCount; ++i) {
    const QString id = "d" + QString::number(i);
    // A student may not hide: each update ends at once, without a request.
    library->updateDiscussionWithID(id, "c1", kHost, std::nullopt, false);
    library->updateReplyWithID(id, "d0", "c1", kHost, std::nullopt, false);
    EXPECT_FALSE(library->hasQueuedDiscussionUpdateOperationWithDiscussionID("d" + QString::number(kCount + i)));
    (void)library->queuedDiscussionUpdateOperations();
    (void)library->hasQueuedReplyUpdateOperationWithReplyID(id);
  }
  ASSERT_TRUE(drain());
  // The queue lets an operation go before its completion has run: the last removals may follow.
  EXPECT_TRUE(runUntil(
      [&] {
        return notes(kEDDiscussionUpdateOperationQueueDidChange) >= 2 * kCount &&
               notes(kEDReplyUpdateOperationQueueDidChange) >= 2 * kCount;
      },
      0));
  processEvents();
  EXPECT_TRUE(library->queuedDiscussionUpdateOperations().empty());
  EXPECT_TRUE(library->queuedReplyUpdateOperations().empty());
  EXPECT_EQ(notes(kEDDiscussionUpdateOperationQueueDidChange), 2 * kCount);
  EXPECT_EQ(notes(kEDReplyUpdateOperationQueueDidChange), 2 * kCount);
}

#include "CourseDirectoryFixture.h"
#include "FixtureCourse.h"
#include "StoreFixtureTest.h"
#include "StudentFixtureRoutes.h"

#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Network/EDStoreAccountController.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDEnrollStatesSync.h"

#include <QDateTime>
#include <QTimeZone>

using namespace lumora::test;

// Failures show the lists as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList &list, std::ostream *out) { *out << list.join(", ").toStdString(); }
QT_END_NAMESPACE

namespace {

// What the library screens read between steps.
struct LibraryState {
  std::map<QString, NSInteger> enrollStates; // course ID → enrolState of the stored courses
  quint32 hidden = 0, live = 0, unread = 0;
  bool operator==(const LibraryState &) const = default;
};

std::ostream &operator<<(std::ostream &out, const LibraryState &s) {
  out << "{";
  for (const auto &[id, state] : s.enrollStates)
    out << id.toStdString() << ":" << state << " ";
  return out << "hidden " << s.hidden << " live " << s.live << " unread " << s.unread << "}";
}

} // namespace

class StudentLibraryEndToEndTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    addCourseDirectoryRoutes(*server);
    students = std::make_shared<StudentFixture>();
    addStudentRoutes(*server, students);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
  }
  void TearDown() override {
    for (const auto &queue : {library->syncQueue(), library->serverCoursesSyncQueue()})
      drainQueue(*queue);
    library->setCourseSyncingSuspended(false);
    library.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    EDStoreAccountController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    StoreTest::TearDown();
  }

  // A course in session with two posts, one of them in a topic.
  void offerCourse(const QString &id, const QString &name) {
    auto course = server->scenario().course(id);
    course.setCourseFields({{"longName", name}, {"inSession", true}});
    const QDateTime published(QDate(2014, 2, 20), QTime(9, 0), QTimeZone(0));
    course.putRecord(CourseList::Topics, {{"externalId", id + "-t1"}, {"name", "Week 1"}, {"rank", 1}});
    for (const QString &post : {id + "-p1", id + "-p2"})
      course.putRecord(CourseList::Posts, {{"externalId", post},
                                           {"title", post},
                                           {"message", "<p>Read</p>"},
                                           {"publishDate", published},
                                           {"topic", id + "-t1"},
                                           {"rankForTopic", 1}});
  }

  LibraryState state() {
    LibraryState s;
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
    NSErrorPtr error;
    for (const auto &course : library->libraryMoc()->executeFetchRequestOf<EDEnhancedCourse>(request, &error))
      s.enrollStates[course->courseID()] = course->enrollState();
    s.hidden = library->numHiddenCourses();
    s.live = library->livePostCount();
    s.unread = library->unreadLivePostCount();
    return s;
  }

  // The course payloads asked for since the last call, as "<course ID> <pt>".
  QStringList newCourseRequests() {
    QStringList asked;
    const auto all = courseRequests(*server);
    for (std::size_t i = seenCourseRequests; i < all.size(); ++i)
      asked << all[i].courseID + " " + all[i].payloadType;
    seenCourseRequests = all.size();
    return asked;
  }

  void runSyncQueue() {
    library->setCourseSyncingSuspended(false);
    ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
    processEvents();
  }

  std::shared_ptr<StudentFixture> students;
  std::shared_ptr<EDCourseLibrary> library;
  std::size_t seenCourseRequests = 0;
};

// The library of a student from the directory's course list: the list queues one subscribing sync
// per course the device lacks (pending ones marked), the syncs run by priority (an enrolled
// course's full payload follows its shelf payload before the next course's shelf payload), the
// teacher's approval arrives with the enrolment states, and a refresh pass brings nothing new.
// The counters and queries of the screens are right after each step.
TEST_F(StudentLibraryEndToEndTest, FromTheCourseListToAFullLibrary) {
  offerCourse("c1", "Biology");
  offerCourse("c2", "Chemistry");
  offerCourse("c3", "History");
  students->listCourse({"c1", "Biology", fixtureCourseURL("c1"), "ENROLLED"});
  students->listCourse({"c2", "Chemistry", fixtureCourseURL("c2"), "QUEUED"});
  students->listCourse({"c3", "History", fixtureCourseURL("c3"), "WITHDRAWN"});
  const LibraryState empty;
  EXPECT_EQ(state(), empty);

  // 1. The course list.
  library->setCourseSyncingSuspended(true);
  library->syncServerCourseList();
  ASSERT_TRUE(runUntil([&] { return library->serverCoursesSyncQueue()->operationCount() == 0; }, 0));
  std::map<QString, EDEnhancedCourseSyncPtr> queued;
  // The list is walked in no particular order; the syncs then run by priority, in queue order.
  QStringList expectedRuns;
  for (const auto &operation : library->syncQueue()->operations())
    if (auto sync = std::dynamic_pointer_cast<EDEnhancedCourseSync>(operation)) {
      const QString url = sync->courseURL().absoluteString();
      queued[url] = sync;
      const QString id = url == fixtureCourseURL("c1") ? "c1" : "c2";
      expectedRuns << id + " s";
      // An enrolled course's full payload jumps ahead of the next shelf payload.
      if (id == "c1") expectedRuns << id + " v";
    }
  ASSERT_EQ(queued.size(), 2u);
  for (const QString id : {"c1", "c2"}) {
    SCOPED_TRACE(id.toStdString());
    const auto &sync = queued[fixtureCourseURL(id)];
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->queuePriority(), NSOperationQueuePriorityHigh);
    EXPECT_TRUE(sync->shouldSubscribeToNewCourse());
    EXPECT_FALSE(sync->showDialogs());
    EXPECT_TRUE(sync->failOnNeedAuth());
    EXPECT_EQ(sync->coursePendingApproval(), id == "c2");
  }
  EXPECT_EQ(state(), empty);

  // 2. The course syncs.
  runSyncQueue();
  EXPECT_EQ(newCourseRequests(), expectedRuns);
  EXPECT_EQ(state(), (LibraryState{{{"c1", 0}, {"c2", 1}}, 0, 2, 2}));
  ASSERT_TRUE(library->fetchCourseForID("c1"));
  EXPECT_EQ(library->fetchCourseForID("c1")->longName(), "Biology");
  EXPECT_FALSE(library->fetchCourseForID("c3"));

  // 3. The teacher approves c2: the enrolment states bring it in full.
  students->setEnrollState("c2", "ENROLLED");
  library->syncQueue()->addOperation(std::make_shared<EDEnrollStatesSync>());
  runSyncQueue();
  EXPECT_EQ(newCourseRequests(), (QStringList{"c2 v"}));
  EXPECT_EQ(state(), (LibraryState{{{"c1", 0}, {"c2", 0}}, 0, 4, 4}));

  // 4. Reading a post, then a refresh pass where nothing changed on the server.
  auto post = library->libraryMoc()->executeFetchRequest(
      [] {
        auto request = NSFetchRequest::fetchRequestWithEntityName("EDPost");
        request->setPredicate(NSPredicate::predicateWithFormat("postID == %@", QString("c1-p1")));
        return request;
      }(),
      nullptr);
  ASSERT_EQ(post.size(), 1u);
  post[0]->setValue(true, "read");
  NSErrorPtr error;
  ASSERT_TRUE(library->libraryMoc()->save(&error));
  const LibraryState read{{{"c1", 0}, {"c2", 0}}, 0, 4, 3};
  EXPECT_EQ(state(), read);
  library->refreshEnhancedCoursesInDatabase();
  EXPECT_TRUE(library->refreshingEnhancedCourses());
  runSyncQueue();
  QStringList refreshed = newCourseRequests();
  refreshed.sort();
  EXPECT_EQ(refreshed, (QStringList{"c1 v", "c2 v"}));
  // The pass ends in the last sync's completion, which runs after it left the queue.
  EXPECT_TRUE(runUntil([&] { return !library->refreshingEnhancedCourses(); }, 0));
  EXPECT_EQ(state(), read);
}

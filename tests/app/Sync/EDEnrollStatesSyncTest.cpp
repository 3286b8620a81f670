#include "StoreFixtureTest.h"

#include "CoreData/NSEntityDescription.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDEnrollStatesSync.h"
#include "Sync/EDFetchRows.h"

using namespace lumora::test;

namespace {

const QString kDirectoryHost = QString::fromLatin1(FixtureHost::kDirectory);
const QString kStatesPath = QStringLiteral("/Servalon/QXDirectory.svx/ra/directory/students/courses/status");

} // namespace

class EDEnrollStatesSyncTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    library->syncQueue()->setSuspended(true); // refreshes stay queued, to be read
    queue = std::make_shared<NSOperationQueue>();
  }
  void TearDown() override {
    drainQueue(*library->syncQueue());
    EDCourseLibrary::setSharedInstance(nullptr);
    StoreTest::TearDown();
  }
  void insert(const QString &courseID, NSInteger enrollState, NSInteger hidden) {
    auto main = library->libraryMoc();
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
    course->setCourseID(courseID);
    course->setEnrollState(enrollState);
    course->setHidden(hidden);
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
  }
  void serve(const QByteArray &body) {
    server->route(kDirectoryHost, "GET", kStatesPath, HTTPScriptedResponse::text(200, body, "application/json"));
  }
  void runSync() {
    auto sync = std::make_shared<EDEnrollStatesSync>();
    queue->addOperation(sync);
    EXPECT_TRUE(runUntil([&] { return sync->isFinished(); }, 0));
    processEvents();
  }
  NSInteger enrollState(const QString &courseID) {
    auto context = library->libraryDb()->newManagedObjectContext();
    auto rows = ED::fetchRows<EDEnhancedCourse>(context, EDEnhancedCourse::entityName,
                                                NSPredicate::predicateWithFormat("courseID == %@", courseID));
    return rows.empty() ? -99 : rows.front()->enrollState();
  }
  QStringList refreshedCourseIDs() const {
    QStringList ids;
    for (const auto &operation : library->syncQueue()->operations())
      if (auto sync = std::dynamic_pointer_cast<EDEnhancedCourseSync>(operation)) ids << sync->courseID();
    ids.sort();
    return ids;
  }

  std::shared_ptr<EDCourseLibrary> library;
  NSOperationQueuePtr queue;
};

TEST_F(EDEnrollStatesSyncTest, ServerTextsMapToCodes) {
  struct Case {
    QVariant text;
    qint64 code;
  } cases[] = {{"ENROLLED", 0},   {"TEACHES", 0},   {"QUEUED", 1},     {"BLOCKED", -1},
               {"WITHDRAWN", -1}, {"enrolled", -1}, {QVariant(0), -1}, {QVariant(), -1}};
  for (const auto &c : cases)
    EXPECT_EQ(EDEnrollStatesSync::enrollStateFromServerString(c.text), c.code) << c.text.toString().toStdString();
}

// Changed states are stored; a new enrolled state, and a course not shown until its first sync,
// get a refresh; IDs the device does not hold are ignored.
TEST_F(EDEnrollStatesSyncTest, ChangedStatesAreStoredAndRefreshedWhereNeeded) {
  struct Case {
    const char *courseID;
    NSInteger state, hidden;
    const char *server;
    NSInteger stateAfter;
    bool refreshed;
  } cases[] = {
      {"taught", 2, 0, "\"TEACHES\"", 0, true},
      {"same-not-shown", 0, 1, "\"ENROLLED\"", 0, true},
      {"same-shown", 0, 0, "\"ENROLLED\"", 0, false},
      {"queued-not-shown", 0, 1, "\"QUEUED\"", 1, true},
      {"withdrawn-not-shown", 0, 1, "\"WITHDRAWN\"", -1, true},
      {"queued-shown", 0, 0, "\"QUEUED\"", 1, false},
      {"odd-text", 1, 0, "\"SOMETHING\"", -1, false},
      {"number", 1, 0, "5", -1, false},
  };
  QByteArray body = "{\"not-on-device\":\"ENROLLED\"";
  QStringList expectedRefreshes;
  for (const auto &c : cases) {
    insert(c.courseID, c.state, c.hidden);
    body += QByteArray(",\"") + c.courseID + "\":" + c.server;
    if (c.refreshed) expectedRefreshes << c.courseID;
  }
  serve(body + "}");
  runSync();
  for (const auto &c : cases)
    EXPECT_EQ(enrollState(c.courseID), c.stateAfter) << c.courseID;
  expectedRefreshes.sort();
  EXPECT_EQ(refreshedCourseIDs(), expectedRefreshes);
  EXPECT_EQ(enrollState("not-on-device"), -99);
}

// Offline, a failed request and an answer that is no JSON object change nothing.
TEST_F(EDEnrollStatesSyncTest, NoUsableAnswerChangesNothing) {
  insert("c1", 1, 1);
  struct Case {
    const char *name;
    std::function<void()> arrange;
  } cases[] = {
      {"offline", [] { platform::setNetworkStatus(0); }},
      {"server error", [&] { server->setFault(kDirectoryHost, "GET", kStatesPath, FixtureFault::withStatus(500)); }},
      {"a list", [&] { serve(R"(["c1"])"); }},
      {"not JSON", [&] { serve("c1=ENROLLED"); }},
      {"empty", [&] { serve("{}"); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearFaults();
    serve(R"({"c1":"ENROLLED"})");
    c.arrange();
    runSync();
    platform::setNetworkStatus(1);
    EXPECT_EQ(enrollState("c1"), 1);
    EXPECT_TRUE(refreshedCourseIDs().isEmpty());
  }
}

#include "DiscussionFixtureRoutes.h"
#include "TeacherServerTest.h"

#include "Device/QVDevice.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDDiscussion.h"
#include "Model/EDEnhancedCourse.h"
#include "Network/EDDiscussionStatusPutRequest.h"
#include "Network/EDDiscussionsGetRequest.h"
#include "Network/EDStoreBagController.h"

#include "CoreData/NSEntityDescription.h"

#include <QJsonDocument>

using namespace lumora::test;

namespace {

const QString kHost = QString::fromLatin1(FixtureHost::kDirectory);

class Recorder : public EDDiscussionsGetRequestDelegate, public EDDiscussionStatusPutRequestDelegate {
public:
  void discussionsGetRequestDidFinish(const std::shared_ptr<EDDiscussionsGetRequest> &,
                                      const std::optional<std::vector<EDDiscussionResponsePtr>> &result,
                                      const NSErrorPtr &e) override {
    ++calls;
    error = e;
    count = result ? int(result->size()) : -1;
  }
  void discussionStatusPutRequestDidFinish(const std::shared_ptr<EDDiscussionStatusPutRequest> &,
                                           const NSErrorPtr &e) override {
    ++calls;
    error = e;
  }
  int calls = 0;
  int count = -1;
  NSErrorPtr error;
};

} // namespace

// The signed-in teacher teaches c1 and studies c2.
class EDDiscussionTeacherPathTest : public TeacherServerTest {
protected:
  void SetUp() override {
    TeacherServerTest::SetUp();
    useDevice("tablet");
    QV::testing::resetDeviceAnswers();
    EDStoreBagController::setSharedInstance(std::make_shared<EDStoreBagController>());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    auto storeAccounts = teachers->storeAccounts();
    discussions = std::make_shared<DiscussionFixture>();
    addDiscussionRoutes(*server, discussions, storeAccounts);
    discussions->addDiscussion(DiscussionFixture::discussionRecord("d1", "c1", "First"));
    const auto moc = EDCourseLibrary::sharedInstance()->libraryMoc();
    for (const auto &[id, state] : {std::pair{"c1", 2}, std::pair{"c2", 0}}) {
      auto course =
          NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc);
      course->setCourseID(id);
      course->setEnrollState(state);
      courses.push_back(course);
    }
    for (const char *id : {"d1", "d2"}) {
      auto d = NSEntityDescription::insertNewObjectForEntityForName<EDDiscussion>(EDDiscussion::entityName, moc);
      d->setDiscussionID(id);
      rows.push_back(d);
    }
    rows[0]->setRead(true);
    rows[0]->setLatestViewedItemCreateTimeString("2026-03-04T05:06:07.000 +0000");
    NSErrorPtr error;
    ASSERT_TRUE(moc->save(&error));
    startSession();
    recorder = std::make_shared<Recorder>();
  }
  void TearDown() override {
    rows.clear();
    courses.clear();
    EDCourseLibrary::setSharedInstance(nullptr);
    EDStoreBagController::setSharedInstance(nullptr);
    TeacherServerTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  template <class Wrapper> void run(const std::shared_ptr<Wrapper> &wrapper) {
    wrapper->setDelegate(recorder);
    wrapper->send();
    EXPECT_TRUE(runUntil([&] { return recorder->calls > 0; }, 0));
    waitForOtherThreads();
    processEvents();
    EXPECT_EQ(recorder->calls, 1);
    recorder->calls = 0;
  }
  FixtureRequest lastRequest() const { return server->requestsTo(kHost).back(); }

  std::shared_ptr<DiscussionFixture> discussions;
  std::shared_ptr<Recorder> recorder;
  std::vector<std::shared_ptr<EDEnhancedCourse>> courses;
  std::vector<std::shared_ptr<EDDiscussion>> rows;
};

TEST_F(EDDiscussionTeacherPathTest, ATaughtCourseGoesToTheTeacherServiceWithItsCookies) {
  run(std::make_shared<EDDiscussionsGetRequest>("c1", kHost));
  EXPECT_EQ(recorder->error, nullptr);
  EXPECT_EQ(recorder->count, 1);
  EXPECT_EQ(lastRequest().path, "/Servalon/QXTeacher.svx/ra/courses/c1/discussions");
  EXPECT_FALSE(lastRequest().cookie("qxauth").isEmpty());

  run(std::make_shared<EDDiscussionsGetRequest>("c2", kHost));
  EXPECT_EQ(lastRequest().path, "/Servalon/QXStudent.svx/ra/courses/c2/discussions");
  EXPECT_TRUE(lastRequest().cookie("qxauth").isEmpty());
}

TEST_F(EDDiscussionTeacherPathTest, StudentStatusesNeverCarryTeacherCookies) {
  struct Case {
    int course;
    const char *path;
    bool teacherCookie;
    bool storeIdentity;
  };
  const Case cases[] = {
      {0, "/Servalon/QXTeacher.svx/ra/courses/c1/discussions-status", true, true},
      {1, "/Servalon/QXStudent.svx/ra/courses/c2/discussions-status", false, true},
  };
  for (const auto &c : cases) {
    auto put = std::make_shared<EDDiscussionStatusPutRequest>(courses[c.course], rows, kHost);
    run(put);
    EXPECT_EQ(recorder->error, nullptr) << c.path;
    const FixtureRequest request = lastRequest();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(!request.cookie("qxauth").isEmpty(), c.teacherCookie) << c.path;
    EXPECT_EQ(!request.header("X-Store-DSID").isEmpty(), c.storeIdentity) << c.path;
    EXPECT_EQ(put->putURL().absoluteString(), "https://" + kHost + c.path);
  }
  const auto puts = discussions->putStatuses();
  ASSERT_EQ(puts.size(), 2u);
  const QVariantList expected{QVariantMap{{"discussionId", "d1"},
                                          {"isViewed", "true"},
                                          {"dateOfLatestViewedActivity", "2026-03-04T05:06:07.000 +0000"}},
                              QVariantMap{{"discussionId", "d2"}, {"isViewed", "false"}}};
  EXPECT_EQ(puts[0], expected);
  EXPECT_EQ(puts[1], expected);
}

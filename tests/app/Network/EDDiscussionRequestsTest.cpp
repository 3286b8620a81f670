#include "DiscussionFixtureRoutes.h"
#include "StoreFixtureTest.h"

#include "Foundation/NSJSONSerialization.h"

#include "Foundation/NSNull.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSUserDefaults.h"
#include "Network/EDCourseListRequest.h"
#include "Network/EDDiscussionCreateRequest.h"
#include "Network/EDDiscussionStatusGetRequest.h"
#include "Network/EDDiscussionUpdateRequest.h"
#include "Network/EDDiscussionsGetRequest.h"
#include "Network/EDEnrollPreviewRequest.h"
#include "Network/EDEnrollRequest.h"
#include "Network/EDFollowRequest.h"
#include "Network/EDFollowedGetRequest.h"
#include "Network/EDRepliesGetRequest.h"
#include "Network/EDReplyCreateRequest.h"
#include "Network/EDReplyUpdateRequest.h"
#include "Network/EDStoreBagController.h"
#include "Network/EDStudentProfileGetRequest.h"
#include <QJsonDocument>

using namespace lumora::test;

namespace {

const QString kHost = QString::fromLatin1(FixtureHost::kDirectory);

// Records every report of any wrapper, with the thread it came on.
struct Report {
  int calls = 0;
  bool onMain = false;
  bool hasResult = false;
  NSErrorPtr error;
  QVariant detail; // what the test reads of the result
};

class Recorder : public EDDiscussionsGetRequestDelegate,
                 public EDRepliesGetRequestDelegate,
                 public EDDiscussionCreateRequestDelegate,
                 public EDReplyCreateRequestDelegate,
                 public EDDiscussionUpdateRequestDelegate,
                 public EDReplyUpdateRequestDelegate,
                 public EDFollowRequestDelegate,
                 public EDFollowedGetRequestDelegate,
                 public EDDiscussionStatusGetRequestDelegate,
                 public EDCourseListRequestDelegate,
                 public EDStudentProfileGetRequestDelegate,
                 public EDEnrollPreviewRequestDelegate,
                 public EDEnrollRequestDelegate {
public:
  void note(bool hasResult, const NSErrorPtr &error, QVariant detail = {}) {
    ++report.calls;
    report.onMain = NSThread::isMainThread();
    report.hasResult = hasResult;
    report.error = error;
    report.detail = std::move(detail);
  }
  void discussionsGetRequestDidFinish(const std::shared_ptr<EDDiscussionsGetRequest> &,
                                      const std::optional<std::vector<EDDiscussionResponsePtr>> &result,
                                      const NSErrorPtr &error) override {
    QStringList ids;
    if (result)
      for (const auto &d : *result)
        ids.append(d->discussionID());
    note(result.has_value(), error, ids);
  }
  void repliesGetRequestDidFinish(const std::shared_ptr<EDRepliesGetRequest> &,
                                  const std::optional<std::vector<EDReplyResponsePtr>> &result,
                                  const NSErrorPtr &error) override {
    QStringList ids;
    if (result)
      for (const auto &r : *result)
        ids.append(r->replyID());
    note(result.has_value(), error, ids);
  }
  void discussionCreateRequestDidFinish(const std::shared_ptr<EDDiscussionCreateRequest> &,
                                        const EDDiscussionResponsePtr &result, const NSErrorPtr &error) override {
    note(result != nullptr, error, result ? result->discussionID() : QString());
  }
  void replyCreateRequestDidFinish(const std::shared_ptr<EDReplyCreateRequest> &, const EDReplyResponsePtr &result,
                                   const NSErrorPtr &error) override {
    note(result != nullptr, error, result ? result->body() : QString());
  }
  void discussionUpdateRequestDidFinish(const std::shared_ptr<EDDiscussionUpdateRequest> &,
                                        const NSErrorPtr &error) override {
    note(false, error);
  }
  void replynUpdateRequestDidFinish(const std::shared_ptr<EDReplyUpdateRequest> &, const NSErrorPtr &error) override {
    note(false, error);
  }
  void followRequestDidFinish(const std::shared_ptr<EDFollowRequest> &, const NSErrorPtr &error) override {
    note(false, error);
  }
  void followedGetRequestDidFinish(const std::shared_ptr<EDFollowedGetRequest> &,
                                   const std::optional<QVariantList> &result, const NSErrorPtr &error) override {
    note(result.has_value(), error, result ? QVariant(*result) : QVariant());
  }
  void discussionStatusRequestDidFinish(const std::shared_ptr<EDDiscussionStatusGetRequest> &,
                                        const EDDiscussionStatusResponsePtr &result, const NSErrorPtr &error) override {
    note(result != nullptr, error, result ? qsizetype(result->statuses().size()) : -1);
  }
  void courseListRequestDidFinish(const std::shared_ptr<EDCourseListRequest> &,
                                  const std::optional<std::vector<EDCourseListResultItemPtr>> &result,
                                  const NSErrorPtr &error) override {
    QStringList ids;
    if (result)
      for (const auto &c : *result)
        ids.append(c->courseID() + ":" + QString::number(c->enrollState()));
    note(result.has_value(), error, ids);
  }
  void profileGetRequestDidFinish(const std::shared_ptr<EDStudentProfileGetRequest> &,
                                  const EDStudentProfileResponsePtr &result, const NSErrorPtr &error) override {
    note(result != nullptr, error,
         result ? QStringList{result->personID(), result->firstName(), result->lastName(),
                              result->avatarURL().isNil() ? "nil" : result->avatarURL().absoluteString()}
                : QStringList());
  }
  void enrollPreviewDidFinish(const std::shared_ptr<EDEnrollPreviewRequest> &, const EDEnrollPreviewDataPtr &result,
                              const NSErrorPtr &error) override {
    note(result != nullptr, error, result ? result->courseTitle() : QString());
  }
  void enrollRequestDidFinish(const std::shared_ptr<EDEnrollRequest> &, const EDEnrollRequestResultPtr &result,
                              const NSErrorPtr &error) override {
    note(result != nullptr, error, result ? result->status() : 99);
  }
  Report report;
};

QString descriptionOf(const NSErrorPtr &error) { return error ? error->localizedDescription() : QString(); }

} // namespace

class EDDiscussionRequestsTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    EDStoreBagController::setSharedInstance(std::make_shared<EDStoreBagController>());
    discussions = std::make_shared<DiscussionFixture>();
    addDiscussionRoutes(*server, discussions);
    discussions->addDiscussion(DiscussionFixture::discussionRecord("d1", "c1", "First"));
    QVariantMap post = DiscussionFixture::discussionRecord("d2", "c1", "On a post");
    post.insert("parentEntity", "POST");
    post.insert("postId", "p1");
    discussions->addDiscussion(post);
    discussions->addDiscussion(DiscussionFixture::discussionRecord("d3", "c1", "")); // invalid: no title
    discussions->addReply("d1", DiscussionFixture::replyRecord("r1", "Hello"));
    recorder = std::make_shared<Recorder>();
  }
  void TearDown() override {
    EDStoreBagController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    StoreTest::TearDown();
  }
  // Sends the wrapper and runs until its one report.
  template <class Wrapper> Report run(const std::shared_ptr<Wrapper> &wrapper, bool expectRequest = true) {
    const size_t before = server->requestsTo(kHost).size();
    wrapper->setDelegate(recorder);
    wrapper->send();
    EXPECT_EQ(recorder->report.calls, 0) << "reports never come from inside send";
    EXPECT_TRUE(runUntil([&] { return recorder->report.calls > 0; }, 0));
    waitForOtherThreads();
    processEvents();
    EXPECT_EQ(recorder->report.calls, 1);
    EXPECT_TRUE(recorder->report.onMain);
    EXPECT_EQ(server->requestsTo(kHost).size() > before, expectRequest);
    Report r = recorder->report;
    recorder->report = {};
    return r;
  }
  FixtureRequest lastRequest() const { return server->requestsTo(kHost).back(); }

  std::shared_ptr<DiscussionFixture> discussions;
  std::shared_ptr<Recorder> recorder;
};

TEST_F(EDDiscussionRequestsTest, ListsDropInvalidRecordsAndReadPosts) {
  auto r = run(std::make_shared<EDDiscussionsGetRequest>("c1", kHost));
  EXPECT_EQ(r.error, nullptr);
  EXPECT_EQ(r.detail.toStringList(), (QStringList{"d1", "d2"}));
  EXPECT_EQ(lastRequest().path, "/Servalon/QXStudent.svx/ra/courses/c1/discussions");
  EXPECT_TRUE(lastRequest().tls);

  r = run(std::make_shared<EDDiscussionsGetRequest>("p1", "c1", kHost));
  EXPECT_EQ(r.detail.toStringList(), QStringList{"d2"});
  EXPECT_EQ(lastRequest().path, "/Servalon/QXStudent.svx/ra/courses/c1/posts/p1/discussions");

  r = run(std::make_shared<EDRepliesGetRequest>("c1", kHost, "d1"));
  EXPECT_EQ(r.detail.toStringList(), QStringList{"r1"});
  // An unknown discussion is a 404 the store request reports as an error.
  r = run(std::make_shared<EDRepliesGetRequest>("c1", kHost, "nope"));
  EXPECT_FALSE(r.hasResult);
  EXPECT_TRUE(r.error);
}

TEST_F(EDDiscussionRequestsTest, AnswersThatAreNoListOrNeedSignIn) {
  // An object where a list belongs: neither list nor error.
  server->route(kHost, "GET", "/Servalon/QXStudent.svx/ra/courses/obj/discussions",
                HTTPScriptedResponse::text(200, "{\"a\":1}", "application/json"));
  auto r = run(std::make_shared<EDDiscussionsGetRequest>("obj", kHost));
  EXPECT_FALSE(r.hasResult);
  EXPECT_EQ(r.error, nullptr);

  // Signed in with a session the service refuses, not allowed to sign in again.
  accounts->switchTo(std::make_shared<KSAccount>(4242, "student@lumora.test"), "stale");
  r = run(std::make_shared<EDDiscussionsGetRequest>("c1", kHost));
  EXPECT_FALSE(r.hasResult) << "the sign-in answer is an object, not a list";
  EXPECT_EQ(r.error, nullptr);
  r = run(std::make_shared<EDRepliesGetRequest>("c1", kHost, "d1"));
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->domain(), kEDCUPRequestErrorDomain);
  EXPECT_EQ(r.error->code(), EDCUPRequestErrorNotAuthorized);
}

TEST_F(EDDiscussionRequestsTest, GenericErrorsWithoutSending) {
  struct Case {
    const char *name;
    std::function<Report()> send;
    const char *domain;
    QString description;
  };
  auto hideOnly = std::make_shared<EDDiscussionUpdateRequest>("d1", "c1", kHost);
  hideOnly->setIsVisible(false);
  auto nothing = std::make_shared<EDReplyUpdateRequest>("r1", "d1", "c1", kHost);
  auto badType = std::make_shared<EDFollowRequest>(true, 7, "d1", "c1", kHost);
  const Case cases[] = {
      {"no host", [&] { return run(std::make_shared<EDDiscussionsGetRequest>("c1", ""), false); },
       "EDDiscussionsGetRequest", "courseID: c1 postID: (null)"},
      {"empty reply", [&] { return run(std::make_shared<EDReplyCreateRequest>("c1", kHost, "d1", ""), false); },
       "EDReplyCreateRequest", "Body: "},
      {"no title", [&] { return run(std::make_shared<EDDiscussionCreateRequest>("c1", kHost, ""), false); },
       "EDDiscussionCreateRequest", "Title: "},
      {"student may not hide", [&] { return run(hideOnly, false); }, "EDDiscussionUpdateRequest",
       "isVisible: 0 isRedacted: (null) courseID: c1 discussionID: d1"},
      {"nothing to change", [&] { return run(nothing, false); }, "EDReplyUpdateRequest",
       "isVisible: (null) isRedacted: (null) courseID: c1 discussionID: d1 replyID: r1"},
      {"unknown follow type", [&] { return run(badType, false); }, "EDFollowRequest",
       "follow: 1 courseID: c1 postID: (null) discussionID: d1"},
      {"id leaving its segment", [&] { return run(std::make_shared<EDRepliesGetRequest>("c1", kHost, "../x"), false); },
       "EDRepliesGetRequest", "courseID: c1 discussionID: ../x"},
  };
  for (const auto &c : cases) {
    const Report r = c.send();
    ASSERT_TRUE(r.error) << c.name;
    EXPECT_EQ(r.error->domain(), c.domain) << c.name;
    EXPECT_EQ(r.error->code(), -1) << c.name;
    EXPECT_EQ(descriptionOf(r.error), c.description) << c.name;
  }
}

TEST_F(EDDiscussionRequestsTest, CreateReplyRedactAndFollow) {
  auto create = std::make_shared<EDDiscussionCreateRequest>("c1", kHost, "Question");
  create->setPostID("p1");
  create->setBody("Why?");
  auto r = run(create);
  EXPECT_EQ(r.error, nullptr);
  ASSERT_TRUE(r.hasResult);
  const QString id = r.detail.toString();
  EXPECT_EQ(lastRequest().method, "POST");
  EXPECT_EQ(lastRequest().path, "/Servalon/QXStudent.svx/ra/courses/c1/posts/p1/discussions");
  EXPECT_EQ(QJsonDocument::fromJson(lastRequest().body).toVariant().toMap(),
            (QVariantMap{{"courseId", "c1"}, {"title", "Question"}, {"body", "Why?"}, {"postId", "p1"}}));

  r = run(std::make_shared<EDReplyCreateRequest>("c1", kHost, id, "Because"));
  EXPECT_EQ(r.detail.toString(), "Because");
  EXPECT_EQ(discussions->replies(id).size(), 1);

  auto redact = std::make_shared<EDDiscussionUpdateRequest>(id, "c1", kHost);
  redact->setIsRedacted(true);
  r = run(redact);
  EXPECT_EQ(r.error, nullptr);
  EXPECT_EQ(lastRequest().method, "PUT");
  EXPECT_EQ(lastRequest().body, "{\"isRedacted\":true}");
  EXPECT_TRUE(discussions->discussion(id).value("isRedacted").toBool());

  struct Follow {
    std::shared_ptr<EDFollowRequest> request;
    const char *method;
    const char *path;
  };
  const Follow follows[] = {
      {EDFollowRequest::initWithFollowPostID(true, "p1", "c1", kHost), "POST", "posts/p1/follow"},
      {EDFollowRequest::initWithFollowDiscussionID(true, "d1", "c1", kHost), "POST", "discussions/d1/follow"},
      {EDFollowRequest::initWithFollowPostID(false, "p1", "c1", kHost), "DELETE", "posts/p1/unfollow"},
  };
  for (const auto &f : follows) {
    EXPECT_EQ(run(f.request).error, nullptr) << f.path;
    EXPECT_EQ(lastRequest().method, f.method);
    EXPECT_EQ(lastRequest().path, QStringLiteral("/Servalon/QXStudent.svx/ra/courses/c1/") + f.path);
  }
  EXPECT_EQ(discussions->followed("c1", 0), std::set<QString>{"d1"});
  EXPECT_TRUE(discussions->followed("c1", 1).empty());
}

TEST_F(EDDiscussionRequestsTest, InvalidSingleAnswersComeWithTheirRecord) {
  server->route(
      kHost, "POST", "/Servalon/QXStudent.svx/ra/courses/c9/discussions",
      HTTPScriptedResponse::text(200, R"({"externalId":"x","courseId":"c9","title":"T"})", "application/json"));
  const auto r = run(std::make_shared<EDDiscussionCreateRequest>("c9", kHost, "T"));
  EXPECT_TRUE(r.hasResult);
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(descriptionOf(r.error).startsWith("Title: T JSON: ")) << descriptionOf(r.error).toStdString();
}

TEST_F(EDDiscussionRequestsTest, FollowedListsAndStatuses) {
  server->route(kHost, "GET", "/Servalon/QXStudent.svx/ra/courses/c1/followed/discussions",
                HTTPScriptedResponse::text(200, R"([{"externalId":"d1"},{}])", "application/json"));
  auto r = run(std::make_shared<EDFollowedGetRequest>("c1", kHost, 0));
  EXPECT_EQ(r.detail.toList(), (QVariantList{"d1", NSNull::null()}));

  discussions->setStatuses(
      "c1",
      {QVariantMap{{"discussionId", "d1"}, {"numberOfReplies", 1}, {"numberOfViewedReplies", 1}, {"isViewed", true}}});
  r = run(std::make_shared<EDDiscussionStatusGetRequest>("c1", kHost));
  EXPECT_EQ(r.error, nullptr);
  EXPECT_EQ(r.detail.toLongLong(), 1);

  // From a refresh URL: no course, so the student path with the URL as it is.
  const NSURL refresh = NSURL::URLWithString(discussionFixtureURL("c1", "/discussions-status?since=1"));
  r = run(std::make_shared<EDDiscussionStatusGetRequest>(refresh));
  EXPECT_EQ(lastRequest().query, "since=1");

  server->route(kHost, "GET", "/Servalon/QXStudent.svx/ra/courses/c2/discussions-status",
                HTTPScriptedResponse::text(200, R"({"courseId":"c2"})", "application/json"));
  r = run(std::make_shared<EDDiscussionStatusGetRequest>("c2", kHost));
  EXPECT_TRUE(r.hasResult);
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(descriptionOf(r.error).startsWith("courseID: c2 JSON: "));

  server->route(kHost, "GET", "/Servalon/QXStudent.svx/ra/courses/c3/discussions-status",
                HTTPScriptedResponse::text(200, "not json", "application/json"));
  r = run(std::make_shared<EDDiscussionStatusGetRequest>("c3", kHost));
  EXPECT_FALSE(r.hasResult);
  EXPECT_EQ(r.error, nullptr);
}

TEST_F(EDDiscussionRequestsTest, CourseListKeepsCoursesWithEnoughData) {
  const QString path = "/Servalon/QXDirectory.svx/ra/students/courses";
  struct Case {
    const char *name;
    QByteArray body;
    bool hasResult;
    QStringList courses;
    QString error;
  };
  const Case cases[] = {
      {"empty list", "[]", true, {}, {}},
      {"object", "{}", false, {}, "Get course list failed"},
      {"not json", "<html>", false, {}, "Get course list failed"},
      {"states and a course without URL",
       R"([{"courseId":"a","name":"A","courseUrl":"https://directory.lumora.test/a","enrollmentState":"TEACHES"},
           {"courseId":"b","name":"B","enrollmentState":"ENROLLED"},
           {"courseId":"c","name":"C","courseUrl":"https://directory.lumora.test/c","enrollmentState":"ODD"}])",
       true,
       {"a:2", "c:-1"},
       {}},
  };
  for (const auto &c : cases) {
    server->route(kHost, "GET", path, HTTPScriptedResponse::text(200, c.body, "application/json"));
    const Report r = run(std::make_shared<EDCourseListRequest>());
    EXPECT_EQ(r.hasResult, c.hasResult) << c.name;
    EXPECT_EQ(r.detail.toStringList(), c.courses) << c.name;
    EXPECT_EQ(descriptionOf(r.error), c.error) << c.name;
  }
}

TEST_F(EDDiscussionRequestsTest, ProfileNeedsANameAndASignedInStudent) {
  const QString path = "/Servalon/QXDirectory.svx/ra/studentAvatar";
  server->route(
      kHost, "GET", path,
      HTTPScriptedResponse::text(200, R"({"lastName":"Lee","avatarUrl":"","emailAddress":"s@x"})", "application/json"));
  Report r = run(std::make_shared<EDStudentProfileGetRequest>());
  EXPECT_EQ(r.error, nullptr);
  const QStringList fields = r.detail.toStringList();
  ASSERT_EQ(fields.size(), 4);
  EXPECT_FALSE(fields[0].isEmpty()) << "the person ID comes from the signed-in account";
  EXPECT_EQ(fields[2], "Lee");
  EXPECT_EQ(fields[3], "nil");

  server->route(kHost, "GET", path, HTTPScriptedResponse::text(200, R"({"emailAddress":"s@x"})", "application/json"));
  r = run(std::make_shared<EDStudentProfileGetRequest>());
  EXPECT_TRUE(r.hasResult);
  EXPECT_TRUE(descriptionOf(r.error).startsWith("JSON: "));

  // A refused session: the sign-in answer is read as a profile without names.
  accounts->switchTo(std::make_shared<KSAccount>(4242, "student@lumora.test"), "stale");
  server->route(kHost, "GET", path, FixtureFault::notAuthorized().applyTo(HTTPScriptedResponse::text(200, "{}")));
  r = run(std::make_shared<EDStudentProfileGetRequest>());
  EXPECT_TRUE(r.hasResult);
  EXPECT_TRUE(descriptionOf(r.error).startsWith("JSON: "));

  accounts->signOut();
  r = run(std::make_shared<EDStudentProfileGetRequest>(), false);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->domain(), "EDStudentProfileGetRequest");
  EXPECT_TRUE(r.error->userInfo().isEmpty());
}

TEST_F(EDDiscussionRequestsTest, JoiningReadsTheStatusEvenWithAnError) {
  const QString path = "/Servalon/QXDirectory.svx/ra/join/c1";
  const NSURL join = NSURL::URLWithString("https://directory.lumora.test" + path);
  struct Case {
    const char *name;
    QByteArray body;
    int status;
    bool error;
  };
  const Case cases[] = {
      {"blocked", R"({"enrollStatus":"Blocked"})", -1, true},
      {"pending", R"({"enrollStatus":"PendingApproval","courseUrl":"https://directory.lumora.test/c1"})", 1, false},
      {"approved", R"({"enrollStatus":"AlreadyApproved","courseUrl":"https://directory.lumora.test/c1"})", 2, false},
      {"unknown", R"({"enrollStatus":"UnknownError"})", 0, true},
      {"number", R"({"enrollStatus":2,"courseUrl":"https://directory.lumora.test/c1"})", 0, false},
  };
  for (const auto &c : cases) {
    server->route(kHost, "POST", path, HTTPScriptedResponse::text(200, c.body, "application/json"));
    const Report r = run(std::make_shared<EDEnrollRequest>(join));
    EXPECT_EQ(lastRequest().method, "POST");
    EXPECT_EQ(r.detail.toInt(), c.status) << c.name;
    EXPECT_EQ(r.error != nullptr, c.error) << c.name;
    if (c.error) {
      EXPECT_TRUE(descriptionOf(r.error).startsWith("JoinURL: ")) << c.name;
    }
  }
}

TEST_F(EDDiscussionRequestsTest, PreviewFailuresSayInvalidCode) {
  const QString path = "/Servalon/QXDirectory.svx/ra/directory/courses/AB12/lockup";
  server->route(kHost, "GET", path,
                HTTPScriptedResponse::text(200,
                                           R"({"name":"Chemistry","institutionName":"U","ownerName":"Dr A",
                                               "joinUrl":"https://directory.lumora.test/join","visibility":"private"})",
                                           "application/json"));
  Report r = run(std::make_shared<EDEnrollPreviewRequest>("AB12"));
  EXPECT_EQ(r.error, nullptr);
  EXPECT_EQ(r.detail.toString(), "Chemistry");

  server->route(kHost, "GET", path,
                HTTPScriptedResponse::text(200, R"({"name":"Chemistry","institutionName":"U","ownerName":"Dr A"})",
                                           "application/json"));
  r = run(std::make_shared<EDEnrollPreviewRequest>("AB12"));
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->userInfo().value(kEDEnrollErrorReasonKey), kEDEnrollErrorReasonInvalidCode);
  EXPECT_TRUE(descriptionOf(r.error).startsWith("Code: AB12 JSON: "));

  server->setFault(kHost, "GET", path, FixtureFault::withStatus(404));
  r = run(std::make_shared<EDEnrollPreviewRequest>("AB12"));
  ASSERT_TRUE(r.error);
  EXPECT_NE(r.error->domain(), "EDEnrollPreviewRequest") << "the transport's domain and code";
  EXPECT_EQ(r.error->userInfo().value(kEDEnrollErrorReasonKey), kEDEnrollErrorReasonInvalidCode);

  r = run(std::make_shared<EDEnrollPreviewRequest>(""), false);
  EXPECT_EQ(descriptionOf(r.error), "Code: ");
}

#include "CourseDirectoryFixture.h"
#include "StoreFixtureTest.h"
#include "StudentFixtureRoutes.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseEnroller.h"
#include "Network/EDStoreBagController.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

#include <mutex>

using namespace lumora::test;

namespace {

// Records what the enroller reports, from whichever thread it comes.
class EnrollRecorder : public EDCourseEnrollerDelegate {
public:
  explicit EnrollRecorder(bool optionals = true) : m_optionals(optionals) {}
  void enrollerDidEnroll(const EDCourseEnrollerPtr &, const NSURL &courseURL) override {
    std::lock_guard lock(mutex);
    ++enrolled;
    url = courseURL.absoluteString();
  }
  void enrollerDidFail(const EDCourseEnrollerPtr &) override {
    std::lock_guard lock(mutex);
    ++failed;
  }
  void enrollerDidCancel(const EDCourseEnrollerPtr &) override {
    std::lock_guard lock(mutex);
    ++cancelled;
  }
  bool respondsToEnrollerDidFail() const override { return m_optionals; }
  bool respondsToEnrollerDidCancel() const override { return m_optionals; }
  int outcomes() const {
    std::lock_guard lock(mutex);
    return enrolled + failed + cancelled;
  }

  mutable std::mutex mutex;
  int enrolled = 0, failed = 0, cancelled = 0;
  QString url;

private:
  bool m_optionals;
};

UIAlertViewPtr findAlert(const UIViewPtr &view) {
  if (auto alert = std::dynamic_pointer_cast<UIAlertView>(view); alert && alert->isVisible()) return alert;
  for (const auto &sub : view->subviews())
    if (auto alert = findAlert(sub)) return alert;
  return nullptr;
}

QStringList routesOf(const FixtureServer &server) {
  QStringList out;
  for (const auto &r : server.requests())
    if (const auto record = studentRequestRecord(r))
      out << QStringLiteral("%1 %2%3")
                 .arg(QString::fromLatin1(r.method), r.host, r.path)
                 .append(r.tls ? QString() : QStringLiteral(" (plain)"));
  return out;
}

} // namespace

class EDCourseEnrollerTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    EDStoreBagController::setSharedInstance(std::make_shared<EDStoreBagController>());
    addStudentRoutes(*server, students);
    students->addAuditCourse("bio", {"Biology", fixtureCourseURL("c1"), {}});
    students->addEnrollmentCourse("chem", {"Chemistry", fixtureCourseURL("c2"), {}});
    students->addEnrollmentCode("CHEM42", enrollmentFixtureURL("chem"));
    platform::resetTouches();
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->makeKeyAndVisible();
    NSLocalizedStringSetMainTableForTesting({{"Audit_Confirm_Title", "Audit Course"},
                                             {"Audit_Confirm_Body", "Audit “%@”?"},
                                             {"Audit_Confirm_Cancel", "Cancel"},
                                             {"Audit_Confirm_OK", "Audit"}});
  }
  void TearDown() override {
    EXPECT_EQ(_UIAlertWindow::current(), nullptr) << "an alert was left up";
    NSLocalizedStringSetMainTableForTesting({});
    platform::resetTouches();
    EDStoreBagController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    StoreTest::TearDown();
  }

  // Starts the enroller, held as its owner holds it, and runs until it reports or shows its alert.
  void start(const EDCourseEnrollerPtr &enroller) {
    held = enroller;
    enroller->setDelegate(recorder);
    enroller->start();
    // The alert window outlives a case's alert, so wait for an alert in it, not for the window.
    EXPECT_TRUE(runUntil([&] { return recorder->outcomes() > 0 || shownAlert() != nullptr; }, 0));
    waitForOtherThreads();
    processEvents();
    if (shownAlert()) advance(1); // the alert's appearance
  }
  // One case of a table: no requests or reports of the cases before.
  void startCase(const EDCourseEnrollerPtr &enroller) {
    server->clearRequests();
    recorder = std::make_shared<EnrollRecorder>();
    start(enroller);
  }
  UIAlertViewPtr shownAlert() const {
    const auto alertWindow = _UIAlertWindow::current();
    return alertWindow ? findAlert(alertWindow) : nullptr;
  }
  void tap(NSInteger index) {
    const auto alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    UIEventGenerator(_UIAlertWindow::current()).tapView(alert->buttonViewAtIndex(index));
    advance(1); // the alert goes
    EXPECT_TRUE(runUntil([&] { return recorder->outcomes() > 0; }, 0));
    waitForOtherThreads();
    processEvents();
  }

  std::shared_ptr<StudentFixture> students = std::make_shared<StudentFixture>();
  std::shared_ptr<EnrollRecorder> recorder = std::make_shared<EnrollRecorder>();
  UIWindowPtr window;
  EDCourseEnrollerPtr held;
};

TEST_F(EDCourseEnrollerTest, EachChainEndsWithTheCourseURLOverHTTPS) {
  const QString web = QString::fromLatin1(FixtureHost::kWeb);
  const QString dir = QString::fromLatin1(FixtureHost::kDirectory);
  struct Case {
    const char *name;
    std::function<EDCourseEnrollerPtr()> make;
    bool confirm;
    QString courseURL;
    QStringList requests;
  };
  const Case cases[] = {
      {"code",
       [] { return EDCourseEnroller::enrollerWithEnrollmentCode("CHEM42"); },
       false,
       fixtureCourseURL("c2"),
       {"GET " + dir + "/Servalon/QXDirectory.svx/ra/directory/courses", "PUT " + web + "/enroll/chem"}},
      {"silent audit",
       [] { return EDCourseEnroller::enrollerWithAuditURL(NSURL::URLWithString(auditFixtureURL("bio")), true); },
       false,
       fixtureCourseURL("c1"),
       {"GET " + web + "/audit/bio"}},
      {"confirmed audit",
       [] { return EDCourseEnroller::enrollerWithAuditURL(NSURL::URLWithString(auditFixtureURL("bio")), false); },
       true,
       fixtureCourseURL("c1"),
       {"GET " + web + "/audit/bio", "GET " + web + "/audit/bio"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    startCase(c.make());
    if (c.confirm) {
      EXPECT_EQ(recorder->outcomes(), 0);
      tap(1);
    }
    EXPECT_EQ(recorder->enrolled, 1);
    EXPECT_EQ(recorder->url, c.courseURL);
    EXPECT_EQ(routesOf(*server), c.requests);
  }
  // The confirmed chain asked for the name first, then enrolled without it.
  const auto audits = studentRequests(*server, StudentRoute::AuditName);
  ASSERT_EQ(audits.size(), 1u);
  EXPECT_EQ(audits[0].token, "bio");
  EXPECT_EQ(studentRequests(*server, StudentRoute::AuditEnroll).size(), 1u);
  // The fixture's list now holds both courses.
  EXPECT_EQ(students->courseList().size(), 2u);
}

TEST_F(EDCourseEnrollerTest, TheConfirmationShowsTheNameAndItsCancelSendsNothing) {
  const QString hundred(100, u'a');
  students->addAuditCourse("long100", {hundred, fixtureCourseURL("c1"), {}});
  students->addAuditCourse("long101", {hundred + u'b', fixtureCourseURL("c1"), {}});
  struct Case {
    const char *token;
    QString shown;
  };
  for (const Case &c : {Case{"bio", "Biology"}, Case{"long100", hundred}, Case{"long101", hundred + QChar(0x2026)}}) {
    SCOPED_TRACE(c.token);
    startCase(EDCourseEnroller::enrollerWithAuditURL(NSURL::URLWithString(auditFixtureURL(c.token)), false));
    const auto alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->tag(), 17017);
    EXPECT_EQ(alert->title(), "Audit Course");
    EXPECT_EQ(alert->message(), "Audit “" + c.shown + "”?");
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Audit");
    tap(0);
    EXPECT_EQ(recorder->cancelled, 1);
    EXPECT_EQ(recorder->enrolled + recorder->failed, 0);
    EXPECT_TRUE(studentRequests(*server, StudentRoute::AuditEnroll).empty()) << "cancel enrols nowhere";
  }
}

TEST_F(EDCourseEnrollerTest, UnusableAnswersAndStartsFail) {
  const QString web = QString::fromLatin1(FixtureHost::kWeb);
  students->addAuditCourse("empty", {"Empty", QString(), {}});
  students->addAuditCourse("spaced", {"Spaced", "  \t" + fixtureCourseURL("c3") + "\r\n", {}});
  students->addAuditCourse("word", {"Word", "not a url", {}});
  students->addEnrollmentCode("AWAY", "https://feeds.other.test/enroll/chem");
  server->route(web, "GET", "/audit/latin1", HTTPScriptedResponse::text(200, "caf\xe9"));
  const auto audit = [](const QString &url) {
    return [url] { return EDCourseEnroller::enrollerWithAuditURL(NSURL::URLWithString(url), true); };
  };
  struct Case {
    const char *name;
    std::function<EDCourseEnrollerPtr()> make;
    bool enrolled;
    int requests;
  };
  const Case cases[] = {
      {"neither code nor URL", [] { return std::make_shared<EDCourseEnroller>(); }, false, 0},
      {"empty body", audit(auditFixtureURL("empty")), false, 1},
      {"white space around the URL", audit(auditFixtureURL("spaced")), true, 1},
      {"text that is no URL", audit(auditFixtureURL("word")), false, 1},
      {"not UTF-8", audit("https://www.lumora.test/audit/latin1"), false, 1},
      {"unknown audit token (404)", audit(auditFixtureURL("nope")), false, 1},
      {"unknown code (404)", [] { return EDCourseEnroller::enrollerWithEnrollmentCode("NOPE"); }, false, 1},
      {"audit URL on a foreign host", audit("https://feeds.other.test/audit/bio"), false, 0},
      {"audit pattern inside a foreign URL", audit("https://feeds.other.test/www.lumora.test/audit/bio"), false, 0},
      {"enrolment URL on a foreign host", [] { return EDCourseEnroller::enrollerWithEnrollmentCode("AWAY"); }, false,
       1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    startCase(c.make());
    EXPECT_EQ(recorder->enrolled, c.enrolled ? 1 : 0);
    EXPECT_EQ(recorder->failed, c.enrolled ? 0 : 1);
    EXPECT_EQ(server->requestCount(), c.requests);
    if (c.enrolled) {
      EXPECT_EQ(recorder->url, fixtureCourseURL("c3"));
    }
  }
}

TEST_F(EDCourseEnrollerTest, OnlyTheConfirmedEnrolmentSignsInAgain) {
  const auto student = defaultStoreFixtureAccount();
  // A session the services refuse; the sign-in brings a good one.
  accounts->switchTo(std::make_shared<KSAccount>(student.dsid, student.name), "stale");
  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, std::make_shared<KSAccount>(student.dsid, student.name),
                          student.token);
  start(EDCourseEnroller::enrollerWithAuditURL(NSURL::URLWithString(auditFixtureURL("bio")), true));
  EXPECT_EQ(recorder->failed, 1) << "the silent enrolment takes the refusal as a failure";
  EXPECT_EQ(accounts->promptCount(), 0);

  recorder = std::make_shared<EnrollRecorder>();
  accounts->switchTo(std::make_shared<KSAccount>(student.dsid, student.name), student.token);
  start(EDCourseEnroller::enrollerWithAuditURL(NSURL::URLWithString(auditFixtureURL("bio")), false));
  ASSERT_NE(shownAlert(), nullptr);
  accounts->switchTo(std::make_shared<KSAccount>(student.dsid, student.name), "stale");
  tap(1);
  EXPECT_EQ(accounts->promptCount(), 1);
  EXPECT_EQ(recorder->enrolled, 1);
  EXPECT_EQ(recorder->url, fixtureCourseURL("c1"));
}

TEST_F(EDCourseEnrollerTest, ADelegateWithoutTheOptionalMethodsHearsOnlySuccess) {
  recorder = std::make_shared<EnrollRecorder>(false);
  const auto enroller = std::make_shared<EDCourseEnroller>();
  enroller->setDelegate(recorder);
  enroller->start();
  waitForOtherThreads();
  EXPECT_EQ(recorder->outcomes(), 0);
  EXPECT_EQ(enroller->enrollURLRequest(), nullptr);
  EXPECT_EQ(enroller->enrollRequest(), nullptr);
  EXPECT_EQ(enroller->nameRequest(), nullptr);
}

TEST(EDCourseEnrollerTrustTest, FollowsOnlyBagHostsAndBagPatternsOnStoreHosts) {
  NSUserDefaults::resetStandardUserDefaults();
  EDStoreBagController::setSharedInstance(std::make_shared<EDStoreBagController>());
  const struct {
    const char *url;
    bool trusted;
  } cases[] = {
      {"https://directory.lumora.test/Servalon/QXDirectory.svx/ra/x", true},
      {"https://www.lumora.test/audit/bio", true},
      {"http://www.lumora.test/audit/bio", true}, // the scheme stays the caller's
      {"https://www.lumora.test/enroll/chem", true},
      {"https://www.lumora.test/Servalon/QXDirectory.svx/ra/directory/courses/7/feed", true},
      {"https://www.lumora.test/elsewhere", false},
      {"https://feeds.other.test/audit/bio", false},
      {"https://feeds.other.test/www.lumora.test/audit/x", false},
      {"https://feeds.other.test/x?u=https://www.lumora.test/audit/x", false},
      {"not a url", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(EDCourseEnroller::isTrustedEnrollmentURL(NSURL::URLWithString(c.url)), c.trusted) << c.url;
  EDStoreBagController::setSharedInstance(nullptr);
  NSUserDefaults::resetStandardUserDefaults();
}

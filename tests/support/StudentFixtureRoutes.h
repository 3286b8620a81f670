#pragma once
// The student services of the course directory on the fixture server, at the store bag's URLs
// (StoreFixtureRoutes.cpp), answered from a StudentFixture. Every route but the course feed needs
// a known store identity and answers 202 {"type":"NOT_AUTHORIZED"} without one, as the other
// student routes do. On directory.lumora.test under /Servalon/QXDirectory.svx/ra:
//   GET    /students/courses                 the course list [{courseId, name, courseUrl, enrollmentState}]
//   GET    /directory/students/courses/status  the enrolment states {courseId: "ENROLLED", …}
//   GET    /directory/courses?ecode=CODE     the code's enrolment URL as text; 404 for an unknown code
//   GET    /directory/devices/courses?token=HEX  the course IDs registered for the token, a JSON array
//   POST   /directory/students/devices       form token=HEX&cid=ID: registers; 204
//   DELETE /directory/students/devices       the same form: unregisters; 204
//   GET    /directory/students/devices       the registered tokens, a JSON array of hex texts
// and under /Servalon/QXStudent.svx/ra (the template's $HOSTNAME: directory.lumora.test, and the
// course host pod1.lumora.test too):
//   DELETE /students/<sid>/courses/<id>      unenrols (drops the course from the list); 204, 404
//                                            for a course not in the list
//   PUT    /courses/<id>/students/<sid>/ping?date=…  204
//   POST   /courses/concerns                 a concern report (JSON body); 204
// On www.lumora.test:
//   GET    /audit/<token>?nameFetch=true     the audit course's name as text; 404 for an unknown token
//   GET    /audit/<token>                    enrols: the course URL as text
//   PUT    /enroll/<token>                   enrols: the course URL as text; 404 for an unknown token
//   POST   /enroll/<token>                   joins (the enrolment sheet): {"enrollStatus", "courseUrl"} as
//                                            the course's join answer says; 404 for an unknown token
//   GET    /Servalon/QXDirectory.svx/ra/directory/courses/<id>/feed  the course feed (RSS, no
//          identity needed), with the course namespace's courseid and auditUrl when set; 404 without
// An enrolment puts the course into the list as ENROLLED (or keeps its listed state).
//
//   addStoreRoutes(server);
//   auto students = std::make_shared<StudentFixture>();
//   addStudentRoutes(server, students);
//   students->listCourse({"c1", "Biology", fixtureCourseURL("c1"), "ENROLLED"});
//   students->addAuditCourse("bio", "Biology", fixtureCourseURL("c1"));  // auditFixtureURL("bio")
//   … run the client …
//   studentRequests(server, StudentRoute::Ping) reads back the pings as they arrived.
// Faults: server.setFault(route.host, route.method, route.path, FixtureFault::…) with
// studentRoutePattern(route), or failStudentRoute.

#include "FixtureServer.h"
#include "StoreFixtureRoutes.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace lumora::test {

enum class StudentRoute {
  CourseList,
  EnrollStates,
  CodeLookup,
  AuditName,   // GET of an audit URL with nameFetch=true
  AuditEnroll, // GET of an audit URL without it
  EnrollByURL, // PUT of an enrolment URL
  JoinByURL,   // POST of a join URL
  CourseFeed,
  Unenroll,
  Ping,
  TokenCourses,
  PushRegister,
  PushUnregister,
  PushTokens,
  ReportConcern, // POST of a concern report (JSON body), on a course's own host
};

// One entry of the student course list, in the wire form's members.
struct StudentFixtureCourse {
  QString courseID;
  QString name;
  QString courseURL;
  QString enrollmentState = QStringLiteral("ENROLLED"); // ENROLLED, QUEUED, TEACHES, BLOCKED, WITHDRAWN, …
};

// A course open for auditing: what its audit URL answers.
struct StudentFixtureAuditCourse {
  QString name;
  QString courseURL;
  QString courseID; // in the list after enrolment; empty: the course URL's last path segment
  // What a join answers: "enrollStatus" (an invalid value leaves the key out) and, unless told
  // not to, "courseUrl". Approved lists the course ENROLLED, pending QUEUED.
  QVariant joinStatus = QStringLiteral("AlreadyApproved");
  bool joinAnswersCourseURL = true;
  // The preview's "artUrl" and "visibility", when set.
  QString artURL{};
  QString visibility{};
};

// A course feed: the course namespace's elements; a null value leaves the element out. `raw`, when
// set, is the whole body in place of the generated feed.
struct StudentFixtureFeed {
  QString courseID;
  QString auditURL;
  QByteArray raw;
};

class StudentFixture {
public:
  // Everything forgotten (a scenario's load).
  void reset();
  // The course list, in the order it is answered. Listing a course ID again replaces its entry.
  void listCourse(const StudentFixtureCourse &course);
  void unlistCourse(const QString &courseID);
  std::vector<StudentFixtureCourse> courseList() const;
  // The enrolment states answer: the listed courses' states unless set here (a null state drops
  // the course from that answer).
  void setEnrollState(const QString &courseID, const QString &state);
  QVariantMap enrollStates() const;
  // Code → enrolment URL (what the lookup answers); the enrolment URL's token → course, as an
  // audit token's. enrolmentFixtureURL(token) makes a URL the fixture answers.
  void addEnrollmentCode(const QString &code, const QString &enrollmentURL);
  void addEnrollmentCourse(const QString &token, const StudentFixtureAuditCourse &course);
  // The enrolment URL and course behind a code, when both are known.
  std::optional<std::pair<QString, StudentFixtureAuditCourse>> enrollmentForCode(const QString &code) const;
  void addAuditCourse(const QString &token, const StudentFixtureAuditCourse &course);
  // The feed of directory course `feedID` (courseFeedFixtureURL(feedID)).
  void setCourseFeed(const QString &feedID, const StudentFixtureFeed &feed);
  // Push registrations: hex token → course IDs.
  void setRegisteredCourses(const QString &hexToken, const QStringList &courseIDs);
  QStringList registeredCourses(const QString &hexToken) const;

private:
  friend void addStudentRoutes(FixtureServer &, const std::shared_ptr<StudentFixture> &,
                               std::vector<StoreFixtureAccount>);
  // Puts the course of an audit or enrolment into the list, keeping a listed state.
  void enrol(const StudentFixtureAuditCourse &course);

  mutable std::mutex m_mutex;
  std::vector<StudentFixtureCourse> m_courses;
  std::map<QString, std::optional<QString>> m_states;
  std::map<QString, QString> m_codes;
  std::map<QString, StudentFixtureAuditCourse> m_enrollments;
  std::map<QString, StudentFixtureAuditCourse> m_audits;
  std::map<QString, StudentFixtureFeed> m_feeds;
  std::map<QString, std::set<QString>> m_registrations;
};

// https://www.lumora.test/audit/<token>, https://www.lumora.test/enroll/<token>,
// https://www.lumora.test/Servalon/QXDirectory.svx/ra/directory/courses/<id>/feed.
QString auditFixtureURL(const QString &token);
QString enrollmentFixtureURL(const QString &token);
QString courseFeedFixtureURL(const QString &feedID);
// The course namespace of the feeds.
QString courseFeedNamespace();

void addStudentRoutes(FixtureServer &server, const std::shared_ptr<StudentFixture> &students,
                      std::vector<StoreFixtureAccount> accounts = {defaultStoreFixtureAccount()});

// Where a route lives, as FixtureServer::route and setFault match it.
struct StudentRoutePattern {
  QString host;
  QByteArray method;
  QString path;
};
StudentRoutePattern studentRoutePattern(StudentRoute route);
void failStudentRoute(FixtureServer &server, StudentRoute route, FixtureFault fault);

// One request to a student route as the fixture received it.
struct StudentRequestRecord {
  StudentRoute route;
  QString courseID;  // unenrol, ping, feed; the "cid" of a push (un)registration
  QString studentID; // the <sid> segment of unenrol and ping
  QString token;     // audit and enrolment token; the hex "token" of the push routes and token courses
  QString code;      // "ecode"
  QString date;      // a ping's "date"
  FixtureRequest request;
};
std::optional<StudentRequestRecord> studentRequestRecord(const FixtureRequest &request);
// The requests to `route` so far, oldest first.
std::vector<StudentRequestRecord> studentRequests(const FixtureServer &server, StudentRoute route);

} // namespace lumora::test

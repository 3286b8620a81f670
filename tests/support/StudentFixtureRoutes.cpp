#include "StudentFixtureRoutes.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace lumora::test {

namespace {

const QString kDirectoryBase = QStringLiteral("/Servalon/QXDirectory.svx/ra");
const QString kStudentBase = QStringLiteral("/Servalon/QXStudent.svx/ra");
const QString kFeedPrefix = QStringLiteral("/Servalon/QXDirectory.svx/ra/directory/courses/");

QString directoryHost() { return QString::fromLatin1(FixtureHost::kDirectory); }
QString webHost() { return QString::fromLatin1(FixtureHost::kWeb); }
QString podHost() { return QString::fromLatin1(FixtureHost::kTeacherPod); }

HTTPScriptedResponse StudentFixtureRoutes_notAuthorized() { return json(202, QVariantMap{{QStringLiteral("type"), "NOT_AUTHORIZED"}}); }
HTTPScriptedResponse notFound() { return json(404, QVariantMap{{QStringLiteral("error"), "no such"}}); }
HTTPScriptedResponse plainText(const QString &text) { return HTTPScriptedResponse::text(200, text.toUtf8()); }

QString queryValue(const QString &query, const char *key) {
  return QUrlQuery(query).queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

QString escaped(QString text) {
  return text.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;"));
}

QByteArray feedDocument(const StudentFixtureFeed &feed) {
  QString items;
  if (!feed.courseID.isNull())
    items += QStringLiteral("<lumora:courseid>%1</lumora:courseid>").arg(escaped(feed.courseID));
  if (!feed.auditURL.isNull())
    items += QStringLiteral("<lumora:auditUrl>%1</lumora:auditUrl>").arg(escaped(feed.auditURL));
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<rss version=\"2.0\" xmlns:lumora=\"%1\"><channel><title>Course</title>%2"
                        "<item><title>Lecture 1</title></item></channel></rss>\n")
      .arg(courseFeedNamespace(), items)
      .toUtf8();
}

struct RouteInfo {
  StudentRoute route;
  bool web;
  const char *method;
  QString path;
};

const std::vector<RouteInfo> &routeTable() {
  static const std::vector<RouteInfo> table{
      {StudentRoute::CourseList, false, "GET", kDirectoryBase + QStringLiteral("/students/courses")},
      {StudentRoute::EnrollStates, false, "GET", kDirectoryBase + QStringLiteral("/directory/students/courses/status")},
      {StudentRoute::CodeLookup, false, "GET", kDirectoryBase + QStringLiteral("/directory/courses")},
      {StudentRoute::TokenCourses, false, "GET", kDirectoryBase + QStringLiteral("/directory/devices/courses")},
      {StudentRoute::PushRegister, false, "POST", kDirectoryBase + QStringLiteral("/directory/students/devices")},
      {StudentRoute::PushUnregister, false, "DELETE", kDirectoryBase + QStringLiteral("/directory/students/devices")},
      {StudentRoute::PushTokens, false, "GET", kDirectoryBase + QStringLiteral("/directory/students/devices")},
      {StudentRoute::Unenroll, false, "DELETE", kStudentBase + QStringLiteral("/students/*")},
      {StudentRoute::Ping, false, "PUT", kStudentBase + QStringLiteral("/courses/*/students/*/ping")},
      {StudentRoute::ReportConcern, false, "POST", kStudentBase + QStringLiteral("/courses/concerns")},
      {StudentRoute::AuditName, true, "GET", QStringLiteral("/audit/*")},
      {StudentRoute::AuditEnroll, true, "GET", QStringLiteral("/audit/*")},
      {StudentRoute::EnrollByURL, true, "PUT", QStringLiteral("/enroll/*")},
      {StudentRoute::JoinByURL, true, "POST", QStringLiteral("/enroll/*")},
      {StudentRoute::CourseFeed, true, "GET", kFeedPrefix + u'*'},
  };
  return table;
}

// The path's segments after `prefix`.
QStringList segmentsAfter(const QString &path, const QString &prefix) { return path.mid(prefix.size()).split(u'/'); }

} // namespace

QString auditFixtureURL(const QString &token) {
  return QStringLiteral("https://") + webHost() + QStringLiteral("/audit/") +
         QString::fromLatin1(QUrl::toPercentEncoding(token));
}

QString enrollmentFixtureURL(const QString &token) {
  return QStringLiteral("https://") + webHost() + QStringLiteral("/enroll/") +
         QString::fromLatin1(QUrl::toPercentEncoding(token));
}

QString courseFeedFixtureURL(const QString &feedID) {
  return QStringLiteral("https://") + webHost() + kFeedPrefix + QString::fromLatin1(QUrl::toPercentEncoding(feedID)) +
         QStringLiteral("/feed");
}

QString courseFeedNamespace() { return QStringLiteral("http://www.corvane.com/dtds/lumora-1.0.dtd"); }

void StudentFixture::reset() {
  std::lock_guard lock(m_mutex);
  m_courses.clear();
  m_states.clear();
  m_codes.clear();
  m_enrollments.clear();
  m_audits.clear();
  m_feeds.clear();
  m_registrations.clear();
}

void StudentFixture::listCourse(const StudentFixtureCourse &course) {
  std::lock_guard lock(m_mutex);
  for (auto &c : m_courses)
    if (c.courseID == course.courseID) {
      c = course;
      return;
    }
  m_courses.push_back(course);
}

void StudentFixture::unlistCourse(const QString &courseID) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_courses, [&](const StudentFixtureCourse &c) { return c.courseID == courseID; });
}

std::vector<StudentFixtureCourse> StudentFixture::courseList() const {
  std::lock_guard lock(m_mutex);
  return m_courses;
}

void StudentFixture::setEnrollState(const QString &courseID, const QString &state) {
  std::lock_guard lock(m_mutex);
  m_states[courseID] = state.isNull() ? std::nullopt : std::optional<QString>(state);
}

QVariantMap StudentFixture::enrollStates() const {
  std::lock_guard lock(m_mutex);
  QVariantMap out;
  for (const auto &c : m_courses)
    out.insert(c.courseID, c.enrollmentState);
  for (const auto &[id, state] : m_states) {
    if (state)
      out.insert(id, *state);
    else
      out.remove(id);
  }
  return out;
}

void StudentFixture::addEnrollmentCode(const QString &code, const QString &enrollmentURL) {
  std::lock_guard lock(m_mutex);
  m_codes[code] = enrollmentURL;
}

void StudentFixture::addEnrollmentCourse(const QString &token, const StudentFixtureAuditCourse &course) {
  std::lock_guard lock(m_mutex);
  m_enrollments[token] = course;
}

std::optional<std::pair<QString, StudentFixtureAuditCourse>> StudentFixture::enrollmentForCode(const QString &code) const {
  std::lock_guard lock(m_mutex);
  const auto url = m_codes.find(code);
  if (url == m_codes.end()) return std::nullopt;
  for (const auto &[token, course] : m_enrollments)
    if (url->second == enrollmentFixtureURL(token)) return std::make_pair(url->second, course);
  return std::nullopt;
}

void StudentFixture::addAuditCourse(const QString &token, const StudentFixtureAuditCourse &course) {
  std::lock_guard lock(m_mutex);
  m_audits[token] = course;
}

void StudentFixture::setCourseFeed(const QString &feedID, const StudentFixtureFeed &feed) {
  std::lock_guard lock(m_mutex);
  m_feeds[feedID] = feed;
}

void StudentFixture::setRegisteredCourses(const QString &hexToken, const QStringList &courseIDs) {
  std::lock_guard lock(m_mutex);
  m_registrations[hexToken] = {courseIDs.begin(), courseIDs.end()};
}

QStringList StudentFixture::registeredCourses(const QString &hexToken) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_registrations.find(hexToken);
  return it == m_registrations.end() ? QStringList() : QStringList(it->second.begin(), it->second.end());
}

void StudentFixture::enrol(const StudentFixtureAuditCourse &course) {
  // Called with m_mutex held.
  const QString id = course.courseID.isEmpty() ? QUrl(course.courseURL).path().section(u'/', -1) : course.courseID;
  for (const auto &c : m_courses)
    if (c.courseID == id) return;
  m_courses.push_back({id, course.name, course.courseURL, QStringLiteral("ENROLLED")});
}

StudentRoutePattern studentRoutePattern(StudentRoute route) {
  for (const auto &info : routeTable())
    if (info.route == route) return {info.web ? webHost() : directoryHost(), info.method, info.path};
  return {};
}

void failStudentRoute(FixtureServer &server, StudentRoute route, FixtureFault fault) {
  const auto pattern = studentRoutePattern(route);
  server.setFault(pattern.host, pattern.method, pattern.path, std::move(fault));
}

std::optional<StudentRequestRecord> studentRequestRecord(const FixtureRequest &request) {
  const bool web = request.host == webHost(), pod = request.host == podHost();
  if (!web && !pod && request.host != directoryHost()) return std::nullopt;
  for (const auto &info : routeTable()) {
    if (info.web != web || request.method != info.method) continue;
    if (pod && info.route != StudentRoute::Unenroll && info.route != StudentRoute::Ping &&
        info.route != StudentRoute::ReportConcern)
      continue;
    StudentRequestRecord record{info.route, {}, {}, {}, {}, {}, request};
    const QString &path = request.path;
    const bool prefix = info.path.endsWith(u'*') && !info.path.contains(QLatin1String("/*/"));
    if (info.route == StudentRoute::Ping) {
      const QStringList parts = segmentsAfter(path, kStudentBase + QStringLiteral("/courses/"));
      if (!path.startsWith(kStudentBase + QStringLiteral("/courses/")) || parts.size() != 4 ||
          parts[1] != QLatin1String("students") || parts[3] != QLatin1String("ping"))
        continue;
      record.courseID = parts[0];
      record.studentID = parts[2];
      record.date = queryValue(request.query, "date");
    } else if (prefix) {
      const QString base = info.path.chopped(1);
      if (!path.startsWith(base)) continue;
      const QStringList parts = segmentsAfter(path, base);
      if (info.route == StudentRoute::Unenroll) {
        if (parts.size() != 3 || parts[1] != QLatin1String("courses")) continue;
        record.studentID = parts[0];
        record.courseID = parts[2];
      } else if (info.route == StudentRoute::CourseFeed) {
        if (parts.size() != 2 || parts[1] != QLatin1String("feed")) continue;
        record.courseID = parts[0];
      } else {
        const bool nameFetch = queryValue(request.query, "nameFetch") == QLatin1String("true");
        if (info.route == StudentRoute::AuditName && !nameFetch) continue;
        if (info.route == StudentRoute::AuditEnroll && nameFetch) continue;
        record.token = parts.join(u'/');
      }
    } else {
      if (path != info.path) continue;
      const QByteArray form = request.method == "GET" ? request.query.toUtf8() : request.body;
      record.token = formValue(form, QStringLiteral("token"));
      record.courseID = formValue(form, QStringLiteral("cid"));
      record.code = queryValue(request.query, "ecode");
    }
    return record;
  }
  return std::nullopt;
}

std::vector<StudentRequestRecord> studentRequests(const FixtureServer &server, StudentRoute route) {
  std::vector<StudentRequestRecord> out;
  for (const FixtureRequest &r : server.requests())
    if (auto record = studentRequestRecord(r); record && record->route == route) out.push_back(std::move(*record));
  return out;
}

void addStudentRoutes(FixtureServer &server, const std::shared_ptr<StudentFixture> &students,
                      std::vector<StoreFixtureAccount> accounts) {
  const auto answer = [students](const StudentRequestRecord &asked) -> HTTPScriptedResponse {
    StudentFixture &f = *students;
    std::unique_lock lock(f.m_mutex);
    switch (asked.route) {
    case StudentRoute::CourseList: {
      QVariantList list;
      for (const auto &c : f.m_courses)
        list.append(QVariantMap{{QStringLiteral("courseId"), c.courseID},
                                {QStringLiteral("name"), c.name},
                                {QStringLiteral("courseUrl"), c.courseURL},
                                {QStringLiteral("enrollmentState"), c.enrollmentState}});
      return json(200, list);
    }
    case StudentRoute::EnrollStates: lock.unlock(); return json(200, f.enrollStates());
    case StudentRoute::CodeLookup: {
      const auto it = f.m_codes.find(asked.code);
      return it == f.m_codes.end() ? notFound() : plainText(it->second);
    }
    case StudentRoute::AuditName:
    case StudentRoute::AuditEnroll:
    case StudentRoute::EnrollByURL: {
      auto &table = asked.route == StudentRoute::EnrollByURL ? f.m_enrollments : f.m_audits;
      const auto it = table.find(asked.token);
      if (it == table.end()) return notFound();
      if (asked.route == StudentRoute::AuditName) return plainText(it->second.name);
      f.enrol(it->second);
      return plainText(it->second.courseURL);
    }
    case StudentRoute::JoinByURL: {
      const auto it = f.m_enrollments.find(asked.token);
      if (it == f.m_enrollments.end()) return notFound();
      const StudentFixtureAuditCourse &course = it->second;
      QVariantMap answer;
      if (course.joinStatus.isValid()) answer.insert(QStringLiteral("enrollStatus"), course.joinStatus);
      if (course.joinAnswersCourseURL) answer.insert(QStringLiteral("courseUrl"), course.courseURL);
      if (course.joinStatus == QStringLiteral("AlreadyApproved")) f.enrol(course);
      if (course.joinStatus == QStringLiteral("PendingApproval")) {
        f.enrol(course);
        for (auto &c : f.m_courses)
          if (c.courseURL == course.courseURL) c.enrollmentState = QStringLiteral("QUEUED");
      }
      return json(200, answer);
    }
    case StudentRoute::CourseFeed: {
      const auto it = f.m_feeds.find(asked.courseID);
      if (it == f.m_feeds.end()) return notFound();
      return HTTPScriptedResponse::text(200, it->second.raw.isNull() ? feedDocument(it->second) : it->second.raw,
                                        "application/rss+xml");
    }
    case StudentRoute::Unenroll: {
      const auto before = f.m_courses.size();
      std::erase_if(f.m_courses, [&](const StudentFixtureCourse &c) { return c.courseID == asked.courseID; });
      return f.m_courses.size() == before ? notFound() : noContent();
    }
    case StudentRoute::Ping:
    case StudentRoute::ReportConcern: return noContent();
    case StudentRoute::TokenCourses: {
      QStringList ids;
      if (const auto it = f.m_registrations.find(asked.token); it != f.m_registrations.end())
        ids = QStringList(it->second.begin(), it->second.end());
      return json(200, ids);
    }
    case StudentRoute::PushRegister:
    case StudentRoute::PushUnregister:
      if (asked.token.isEmpty() || asked.courseID.isEmpty())
        return json(400, QVariantMap{{QStringLiteral("error"), "token and cid"}});
      if (asked.route == StudentRoute::PushRegister)
        f.m_registrations[asked.token].insert(asked.courseID);
      else
        f.m_registrations[asked.token].erase(asked.courseID);
      return noContent();
    case StudentRoute::PushTokens: {
      QStringList tokens;
      for (const auto &[token, ids] : f.m_registrations)
        if (!ids.empty()) tokens.append(token);
      return json(200, tokens);
    }
    }
    return notFound();
  };
  for (const auto &info : routeTable()) {
    if (info.route == StudentRoute::AuditEnroll) continue; // one route with AuditName
    const FixtureServer::Handler handler = [answer, accounts, route = info.route](const FixtureRequest &request,
                                                                                  FixtureScenario &) {
      const auto asked = studentRequestRecord(request);
      if (route != StudentRoute::CourseFeed && !isStoreIdentified(request, accounts)) return StudentFixtureRoutes_notAuthorized();
      return asked ? answer(*asked) : notFound();
    };
    server.route(info.web ? webHost() : directoryHost(), info.method, info.path, handler);
    // A course's own host takes its unenrolments, pings and concern reports too.
    if (info.route == StudentRoute::Unenroll || info.route == StudentRoute::Ping ||
        info.route == StudentRoute::ReportConcern)
      server.route(podHost(), info.method, info.path, handler);
  }
}

} // namespace lumora::test

#include "CourseDirectoryFixture.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace lumora::test {

namespace {

const QString kCoursesPath = QStringLiteral("/Servalon/QXDirectory.svx/ra/courses/");

HTTPScriptedResponse error(int status, const char *message) {
  return json(status, QVariantMap{{QStringLiteral("error"), QString::fromLatin1(message)}});
}

} // namespace

QString fixtureCourseURL(const QString &courseID) {
  return QStringLiteral("https://%1%2%3")
      .arg(QString::fromLatin1(FixtureHost::kDirectory), kCoursesPath,
           QString::fromLatin1(QUrl::toPercentEncoding(courseID)));
}

std::optional<CourseRequestRecord> courseRequestRecord(const FixtureRequest &request) {
  if (request.host != QLatin1String(FixtureHost::kDirectory) || !request.path.startsWith(kCoursesPath))
    return std::nullopt;
  CourseRequestRecord record;
  record.courseID = request.path.mid(kCoursesPath.size());
  const QUrlQuery query(request.query);
  for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
    record.queryKeys.append(key);
    if (key == QLatin1String("pt"))
      record.payloadType = value;
    else if (key == QLatin1String("v"))
      record.version = value;
    else if (key == QLatin1String("push"))
      record.pushTriggered = value == QLatin1String("true");
    else if (key == QLatin1String("r"))
      record.reload = value;
  }
  record.request = request;
  return record;
}

std::vector<CourseRequestRecord> courseRequests(const FixtureServer &server) {
  std::vector<CourseRequestRecord> out;
  for (const FixtureRequest &r : server.requestsTo(QString::fromLatin1(FixtureHost::kDirectory)))
    if (auto record = courseRequestRecord(r)) out.push_back(std::move(*record));
  return out;
}

void addCourseDirectoryRoutes(FixtureServer &server, std::vector<StoreFixtureAccount> accounts) {
  server.route(QString::fromLatin1(FixtureHost::kDirectory), "GET", kCoursesPath + u'*',
               [accounts](const FixtureRequest &request, FixtureScenario &scenario) {
                 if (!isStoreIdentified(request, accounts))
                   return json(202, QVariantMap{{QStringLiteral("type"), QStringLiteral("NOT_AUTHORIZED")}});
                 const auto asked = courseRequestRecord(request);
                 if (!asked || asked->courseID.isEmpty() || asked->courseID.contains(u'/') ||
                     !scenario.hasCourse(asked->courseID))
                   return error(404, "no such course");
                 const FixtureCourse course = scenario.course(asked->courseID).snapshot();
                 if (asked->payloadType == QLatin1String("s")) return json(200, course.shelfPayload());
                 if (asked->payloadType != QLatin1String("v")) return error(400, "pt is neither s nor v");
                 const QString location = fixtureCourseURL(course.id()) + QStringLiteral("?v=") + course.versionName();
                 return json(200, course.differencePayload(asked->version.value_or(QString()),
                                                           asked->reload == QLatin1String("pages"), location));
               });
}

} // namespace lumora::test

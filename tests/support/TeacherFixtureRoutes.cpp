#include "TeacherFixtureRoutes.h"

namespace lumora::test {

FixtureFault teacherFault(TeacherErrorScenario scenario) {
  (void)scenario;
  return FixtureFault::withStatus(500);
}

QString teacherFixtureURL(const QString &path) {
  return QStringLiteral("https://%1%2%3")
      .arg(QLatin1String(FixtureHost::kTeacher), QLatin1String(TeacherFixturePath::kBase), path);
}

QString teacherPodFixtureHost(int podId) { return QStringLiteral("pod%1.lumora.test").arg(podId); }

QString teacherPodFixtureURL(int podId, const QString &path) {
  return QStringLiteral("https://%1%2%3")
      .arg(teacherPodFixtureHost(podId), QLatin1String(TeacherFixturePath::kBase), path);
}

std::optional<std::uint64_t> teacherOfRequest(const FixtureRequest &request, const TeacherFixture &teachers) {
  (void)request, (void)teachers;
  return std::nullopt;
}

void addTeacherRoute(FixtureServer &server, const std::shared_ptr<TeacherFixture> &teachers, const QString &host,
                     const QByteArray &method, const QString &path, TeacherRouteHandler handler) {
  (void)server, (void)teachers, (void)host, (void)method, (void)path, (void)handler;
}

void addTeacherRoutes(FixtureServer &server, std::shared_ptr<TeacherFixture> teachers) { (void)server, (void)teachers; }

} // namespace lumora::test

#include "ScenarioContentRoutes.h"

#include "MediaFixtureRoutes.h"
#include "StudentFixtureRoutes.h"

#include <QJsonDocument>

namespace lumora::test {

void addScenarioLockupRoute(FixtureServer &server);

void addScenarioContentRoutes(FixtureServer &server, std::vector<StoreFixtureAccount> accounts) {
  addStudentRoutes(server, server.scenario().students(), std::move(accounts));
  addMediaRoutes(server, server.scenario().media());
  addScenarioLockupRoute(server);
  server.route(QString::fromLatin1(FixtureHost::kFeeds), "GET", QStringLiteral("/*"),
               [](const FixtureRequest &request, FixtureScenario &scenario) {
                 const auto feed = scenario.feed(request.path);
                 if (!feed) return MediaFixture::errorPage(404);
                 return HTTPScriptedResponse::text(200, feed->body, feed->contentType);
               });
  // The web host's pages; the student services' own routes there fit better and keep their paths.
  server.route(QString::fromLatin1(FixtureHost::kWeb), "GET", QStringLiteral("/*"),
               [](const FixtureRequest &request, FixtureScenario &scenario) {
                 const auto page = scenario.webPage(request.path, request.query);
                 if (!page) return MediaFixture::errorPage(404);
                 return HTTPScriptedResponse::text(page->status, page->body, page->contentType);
               });
}

void addScenarioLockupRoute(FixtureServer &server) {
  // The preview of a course by its enrolment code.
  server.route(QString::fromLatin1(FixtureHost::kDirectory), "GET",
               QStringLiteral("/Servalon/QXDirectory.svx/ra/directory/courses/*/lockup"),
               [](const FixtureRequest &request, FixtureScenario &scenario) {
                 const QString code = request.path.section(QLatin1Char('/'), -2, -2);
                 const auto found = scenario.students()->enrollmentForCode(code);
                 if (!found) return HTTPScriptedResponse::text(404, {}, "text/plain");
                 const QVariantMap record = scenario.course(found->second.courseID).snapshot().record();
                 const QVariantMap owner = record.value(QStringLiteral("owner")).toMap();
                 QVariantMap lockup{{"name", found->second.name},
                                    {"institutionName", record.value(QStringLiteral("institutionName"))},
                                    {"ownerName", owner.value(QStringLiteral("userFriendlyFullName"))},
                                    {"joinUrl", found->first}};
                 if (!found->second.artURL.isEmpty()) lockup.insert(QStringLiteral("artUrl"), found->second.artURL);
                 if (!found->second.visibility.isEmpty())
                   lockup.insert(QStringLiteral("visibility"), found->second.visibility);
                 return HTTPScriptedResponse::text(200, QJsonDocument::fromVariant(lockup).toJson(), "application/json");
               });
}

QString scenarioFeedURL(const QString &path) {
  return QStringLiteral("http://%1%2").arg(QLatin1String(FixtureHost::kFeeds), path);
}

} // namespace lumora::test

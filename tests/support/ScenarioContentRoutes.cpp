#include "ScenarioContentRoutes.h"

#include "MediaFixtureRoutes.h"
#include "StudentFixtureRoutes.h"

namespace lumora::test {

void addScenarioContentRoutes(FixtureServer &server, std::vector<StoreFixtureAccount> accounts) {
  addStudentRoutes(server, server.scenario().students(), std::move(accounts));
  addMediaRoutes(server, server.scenario().media());
  server.route(QString::fromLatin1(FixtureHost::kFeeds), "GET", QStringLiteral("/*"),
               [](const FixtureRequest &request, FixtureScenario &scenario) {
                 const auto feed = scenario.feed(request.path);
                 if (!feed) return MediaFixture::errorPage(404);
                 return HTTPScriptedResponse::text(200, feed->body, feed->contentType);
               });
}

QString scenarioFeedURL(const QString &path) {
  return QStringLiteral("http://%1%2").arg(QLatin1String(FixtureHost::kFeeds), path);
}

} // namespace lumora::test

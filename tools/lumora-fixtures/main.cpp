// lumora-fixtures: the fixture server on its own, for running the application against it.
// Prints the port it listens on (one line on standard output), then serves until stopped: the
// store's routes for the fixture's two students, the course directory from the scenario's courses,
// the student services, media files, feeds and web pages of the scenario (a scenario without a
// student list lists each course as enrolled), the key/value service (seeded from the scenario's
// "kv") and the teachers' web API. With --credentials-file it writes the name and the password of
// the student to sign in (owner-only; for ./run), never printing the password.
// Point the application at it with --network-proxy 127.0.0.1:PORT and
// --trust-anchor tests/fixtures/tls/ca.pem.

#include "CourseDirectoryFixture.h"
#include "FixtureServer.h"
#include "KeyValueFixture.h"
#include "ScenarioContentRoutes.h"
#include "StoreFixtureRoutes.h"
#include "StorePageFixtureRoutes.h"
#include "StudentFixtureRoutes.h"
#include "TeacherFixture.h"
#include "TeacherFixtureRoutes.h"
#include "TeacherMaterialFixtureRoutes.h"
#include "UploadFixtureRoutes.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

namespace {

constexpr char kUsage[] =
    "Usage: lumora-fixtures [--port N] [--scenario DIR] [--whole-media] [--credentials-file PATH]\n"
    "  --port N          port on 127.0.0.1 to listen on (0, the default: any free one)\n"
    "  --scenario DIR    folder holding the scenario.json to serve (default: an empty one)\n"
    "  --whole-media     serve the scenario's media whole and at once, without the cut\n"
    "                    files, holds, paced chunks and failures the tests use\n"
    "  --credentials-file PATH  write the student's account name and password there\n"
    "                    (two lines, readable by the owner only)\n"
    "  --help            show this text\n";

bool writeCredentials(const QString &path, const lumora::test::StoreFixtureAccount &account) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return false;
  file.write(account.name.toUtf8() + '\n' + account.password.toUtf8() + '\n');
  return file.commit();
}

int usageError(const char *message) {
  std::fprintf(stderr, "lumora-fixtures: %s (--help lists the options)\n", message);
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList arguments = QCoreApplication::arguments().mid(1);
  quint16 port = 0;
  QString scenario;
  QString credentialsFile;
  bool wholeMedia = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString name = arguments[i].section(QLatin1Char('='), 0, 0);
    const bool inlineValue = arguments[i].contains(QLatin1Char('='));
    auto value = [&]() -> QString {
      if (inlineValue) return arguments[i].section(QLatin1Char('='), 1);
      return i + 1 < arguments.size() ? arguments[++i] : QString();
    };
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (name == QLatin1String("--port")) {
      bool ok = false;
      const uint n = value().toUInt(&ok);
      if (!ok || n > 65535) return usageError("--port needs a number from 0 to 65535");
      port = quint16(n);
    } else if (name == QLatin1String("--scenario")) {
      scenario = value();
      if (scenario.isEmpty()) return usageError("--scenario needs a folder");
    } else if (name == QLatin1String("--whole-media") && !inlineValue) {
      wholeMedia = true;
    } else if (name == QLatin1String("--credentials-file")) {
      credentialsFile = value();
      if (credentialsFile.isEmpty()) return usageError("--credentials-file needs a path");
    } else {
      return usageError(qPrintable(QStringLiteral("unknown option '%1'").arg(arguments[i])));
    }
  }

  lumora::test::FixtureServer server(port);
  if (!server.isListening()) {
    std::fprintf(stderr, "lumora-fixtures: cannot listen on 127.0.0.1:%u\n", unsigned(port));
    return 1;
  }
  server.scenario().setServesMediaFaults(!wholeMedia);
  if (!scenario.isEmpty()) {
    QString error;
    if (!server.loadScenario(scenario, &error)) {
      std::fprintf(stderr, "lumora-fixtures: %s\n", qPrintable(error));
      return 1;
    }
  }
  // The teachers sign in through the store too.
  auto storeAccounts = server.scenario().teachers()->storeAccounts();
  storeAccounts.insert(storeAccounts.begin(),
                       {lumora::test::defaultStoreFixtureAccount(), lumora::test::secondStoreFixtureAccount()});
  lumora::test::addStoreRoutes(server, storeAccounts);
  lumora::test::addStorePageRoutes(server);
  lumora::test::addKeyValueRoutes(server, std::make_shared<lumora::test::KeyValueFixture>());
  lumora::test::addTeacherRoutes(server);
  lumora::test::addTeacherMaterialRoutes(server, std::make_shared<lumora::test::TeacherMaterialFixture>());
  lumora::test::addUploadRoutes(server, std::make_shared<lumora::test::UploadFixture>());
  lumora::test::addCourseDirectoryRoutes(server);
  // The student's course list: the scenario's, else every course of the scenario, enrolled.
  const auto students = server.scenario().students();
  for (const QString &id : students->courseList().empty() ? server.scenario().courseIDs() : QStringList()) {
    const QVariantMap record = server.scenario().course(id).snapshot().record();
    QString title = record.value(QStringLiteral("longName")).toString();
    if (title.isEmpty()) title = record.value(QStringLiteral("shortName")).toString();
    students->listCourse({id, title, lumora::test::fixtureCourseURL(id), QStringLiteral("ENROLLED")});
  }
  lumora::test::addScenarioContentRoutes(server);
  if (!credentialsFile.isEmpty() && !writeCredentials(credentialsFile, lumora::test::defaultStoreFixtureAccount())) {
    std::fprintf(stderr, "lumora-fixtures: cannot write %s\n", qPrintable(credentialsFile));
    return 1;
  }
  server.setLogsRequests(true);
  std::printf("%u\n", unsigned(server.port()));
  std::fflush(stdout);
  std::fprintf(stderr, "lumora-fixtures: proxy on 127.0.0.1:%u, scenario \"%s\", CA %s\n", unsigned(server.port()),
               qPrintable(server.scenario().name()),
               qPrintable(lumora::test::FixtureServer::certificateAuthorityPath()));
  return app.exec();
}

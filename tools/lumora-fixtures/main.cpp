// lumora-fixtures: the fixture server on its own, for running the application against it.
// Prints the port it listens on (one line on standard output), then serves until stopped: the
// store's routes for the fixture's two students, the course directory from the scenario's courses,
// the student services, media files, feeds and web pages of the scenario (a scenario without a
// student list lists each course as enrolled), the key/value service (seeded from the scenario's
// "kv") and the teachers' web API. With --credentials-file it writes the name and the password of
// the account to sign in, the student or (--as teacher) the scenario's first teacher (owner-only;
// for ./run), never printing the password. With --state the scenario as it stands is kept in a
// file: read back over the scenario at start, written again after every write a request made, so
// that what one run changed is there for the next.
// Point the application at it with --network-proxy 127.0.0.1:PORT and
// --trust-anchor tests/fixtures/tls/ca.pem.

#include "CourseDirectoryFixture.h"
#include "FixtureServer.h"
#include "KeyValueFixture.h"
#include "MediaFixtureRoutes.h"
#include "ScenarioContentRoutes.h"
#include "StoreFixtureRoutes.h"
#include "StorePageFixtureRoutes.h"
#include "StudentFixtureRoutes.h"
#include "TeacherCourseFixtureRoutes.h"
#include "TeacherFixture.h"
#include "TeacherFixtureRoutes.h"
#include "TeacherMaterialFixtureRoutes.h"
#include "UploadFixtureRoutes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <mutex>

namespace {

constexpr char kUsage[] =
    "Usage: lumora-fixtures [--port N] [--scenario DIR] [--whole-media] [--credentials-file PATH]\n"
    "  --port N          port on 127.0.0.1 to listen on (0, the default: any free one)\n"
    "  --scenario DIR    folder holding the scenario.json to serve (default: an empty one)\n"
    "  --whole-media     serve the scenario's media whole and at once, without the cut\n"
    "                    files, holds, paced chunks and failures the tests use\n"
    "  --credentials-file PATH  write the account name and password to sign in with\n"
    "                    there (two lines, readable by the owner only)\n"
    "  --as ROLE         student (the default) or teacher: whose account --credentials-file\n"
    "                    names; a teacher (the scenario's with the lowest dsid) sees the\n"
    "                    directory courses it teaches listed as taught\n"
    "  --state FILE      read the scenario's saved state from FILE over the scenario at start\n"
    "                    (when it exists) and save it there after each write\n"
    "  --help            show this text\n";

bool writeCredentials(const QString &path, const lumora::test::StoreFixtureAccount &account) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return false;
  file.write(account.name.toUtf8() + '\n' + account.password.toUtf8() + '\n');
  return file.commit();
}

// Each course owner's library holds the materials of the courses it owns (a saved state's
// uploads among them).
void seedMaterialLibraries(const lumora::test::TeacherFixture &teachers, lumora::test::TeacherMaterialFixture &materials) {
  for (const auto &teacher : teachers.teachers())
    for (const QVariantMap &course : teachers.coursesOf(teacher.store.dsid))
      for (const auto &m : course.value(QStringLiteral("materials")).toList()) {
        QVariantMap record = m.toMap();
        record.remove(QStringLiteral("course"));
        record.remove(QStringLiteral("rank"));
        materials.putMaterial(teacher.store.dsid, record);
      }
}

// What the scenario's own form leaves out of a saved state: the covers teachers sent (files the
// routes made on the files host), and the directory student's listed courses as the teachers'
// rosters now have that student.
QVariantMap withWrittenState(QVariantMap state, const lumora::test::FixtureScenario &scenario) {
  const QString coverPrefix = QStringLiteral("https://%1/media/").arg(QLatin1String(lumora::test::FixtureHost::kFiles));
  const QString student = QString::number(lumora::test::defaultStoreFixtureAccount().dsid);
  QVariantMap media = state.value(QStringLiteral("media")).toMap();
  QMap<QString, QString> rosterStates;
  for (const QVariant &teacher : state.value(QStringLiteral("teachers")).toList())
    for (const QVariant &c : teacher.toMap().value(QStringLiteral("courses")).toList()) {
      const QVariantMap course = c.toMap();
      const QString cover = course.value(QStringLiteral("coverArtUrl")).toString();
      if (cover.startsWith(coverPrefix + QStringLiteral("covers/"))) {
        const QString name = cover.mid(coverPrefix.size());
        const auto file = scenario.media()->file(name);
        if (!file.content.isEmpty())
          media.insert(name, QVariantMap{{QStringLiteral("base64"), QString::fromLatin1(file.content.toBase64())},
                                         {QStringLiteral("contentType"), QString::fromLatin1(file.contentType)}});
      }
      for (const QVariant &s : course.value(QStringLiteral("students")).toList())
        if (s.toMap().value(QStringLiteral("zelvarId")).toString() == student)
          rosterStates.insert(course.value(QStringLiteral("externalId")).toString(),
                              s.toMap().value(QStringLiteral("enrollmentState")).toString().toUpper());
    }
  if (!media.isEmpty()) state.insert(QStringLiteral("media"), media);
  QVariantMap students = state.value(QStringLiteral("students")).toMap();
  QVariantList listed = students.value(QStringLiteral("courses")).toList();
  for (QVariant &entry : listed) {
    QVariantMap course = entry.toMap();
    const QString id = course.value(QStringLiteral("id")).toString();
    if (rosterStates.contains(id)) course.insert(QStringLiteral("state"), rosterStates.value(id));
    entry = course;
  }
  if (!listed.isEmpty()) {
    students.insert(QStringLiteral("courses"), listed);
    state.insert(QStringLiteral("students"), students);
  }
  return state;
}

// The scenario as it stands, written whole (never a half-written file) after each write.
class StateFile {
public:
  explicit StateFile(QString path) : m_path(std::move(path)) {}
  [[nodiscard]] bool load(lumora::test::FixtureScenario &scenario, const QString &scenarioDirectory, QString *error) {
    QFile file(m_path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
      *error = QStringLiteral("%1: %2").arg(m_path, file.errorString());
      return false;
    }
    const QString files = scenarioDirectory.isEmpty() ? QFileInfo(m_path).absolutePath() : scenarioDirectory;
    return scenario.loadFromJSON(file.readAll(), m_path, error, files);
  }
  bool save(const lumora::test::FixtureScenario &scenario) {
    const QByteArray json =
        QJsonDocument(QJsonObject::fromVariantMap(withWrittenState(scenario.toVariantMap(), scenario))).toJson();
    std::lock_guard lock(m_mutex);
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
      std::fprintf(stderr, "lumora-fixtures: cannot write the state to %s\n", qPrintable(m_path));
      return false;
    }
    return true;
  }

private:
  const QString m_path;
  std::mutex m_mutex;
};

bool isWrite(const QByteArray &method) { return method != "GET" && method != "HEAD" && method != "OPTIONS"; }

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
  QString stateFile;
  bool asTeacher = false;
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
    } else if (name == QLatin1String("--as")) {
      const QString role = value();
      if (role != QLatin1String("teacher") && role != QLatin1String("student"))
        return usageError("--as needs student or teacher");
      asTeacher = role == QLatin1String("teacher");
    } else if (name == QLatin1String("--state")) {
      stateFile = value();
      if (stateFile.isEmpty()) return usageError("--state needs a path");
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
  std::unique_ptr<StateFile> state;
  if (!stateFile.isEmpty()) {
    state = std::make_unique<StateFile>(stateFile);
    QString error;
    if (!state->load(server.scenario(), scenario, &error)) {
      std::fprintf(stderr, "lumora-fixtures: %s\n", qPrintable(error));
      return 1;
    }
  }
  // Courses the teachers made in earlier runs are in the state; their codes enrol students again.
  for (const auto &t : server.scenario().teachers()->teachers())
    for (const auto &record : server.scenario().teachers()->coursesOf(t.store.dsid))
      lumora::test::openTeacherCourseForEnrolment(server.scenario(), record);
  // A student who signed up as a teacher in an earlier run is kept in the state, but is never the
  // teacher --as teacher means.
  std::vector<lumora::test::TeacherFixtureAccount> teacherAccounts;
  for (const auto &t : server.scenario().teachers()->teachers()) {
    bool student = false;
    for (const auto &account : {lumora::test::defaultStoreFixtureAccount(), lumora::test::secondStoreFixtureAccount()})
      student = student || account.dsid == t.store.dsid;
    if (!student) teacherAccounts.push_back(t);
  }
  if (asTeacher && teacherAccounts.empty()) {
    std::fprintf(stderr, "lumora-fixtures: --as teacher: the scenario has no teacher\n");
    return 1;
  }
  // The teachers sign in through the store too.
  auto storeAccounts = server.scenario().teachers()->storeAccounts();
  storeAccounts.insert(storeAccounts.begin(),
                       {lumora::test::defaultStoreFixtureAccount(), lumora::test::secondStoreFixtureAccount()});
  lumora::test::addStoreRoutes(server, storeAccounts);
  lumora::test::addStorePageRoutes(server);
  // The key/value service knows the teachers as well: a teacher's values sync without a sign-in.
  lumora::test::addKeyValueRoutes(server, std::make_shared<lumora::test::KeyValueFixture>(storeAccounts));
  lumora::test::addTeacherRoutes(server);
  const auto teacherMaterials = std::make_shared<lumora::test::TeacherMaterialFixture>();
  // The libraries hold what the teachers' courses hold (a saved state's uploads among them).
  seedMaterialLibraries(*server.scenario().teachers(), *teacherMaterials);
  lumora::test::addTeacherMaterialRoutes(server, teacherMaterials);
  const auto uploads = std::make_shared<lumora::test::UploadFixture>();
  // An uploaded file becomes a library material, and a course material when sent to a course.
  uploads->setMaterialSink([scenario = &server.scenario(), teacherMaterials](const QVariantMap &material,
                                                                              std::uint64_t teacher, const QString &course) {
    lumora::test::putUploadedTeacherMaterial(*scenario, *scenario->teachers(), *teacherMaterials, teacher, course,
                                             material);
  });
  lumora::test::addUploadRoutes(server, uploads);
  lumora::test::addCourseDirectoryRoutes(server, storeAccounts);
  // The student's course list: the scenario's, else every course of the scenario, enrolled. A
  // teacher's: the directory's courses it teaches (so the client knows it for a teacher).
  const auto students = server.scenario().students();
  if (asTeacher)
    for (const auto &listed : students->courseList())
      students->unlistCourse(listed.courseID);
  const auto teacherCourses = server.scenario().teachers();
  for (const QString &id : asTeacher || students->courseList().empty() ? server.scenario().courseIDs() : QStringList()) {
    if (asTeacher && !teacherCourses->teachesCourse(teacherAccounts.front().store.dsid, id)) continue;
    const QVariantMap record = server.scenario().course(id).snapshot().record();
    QString title = record.value(QStringLiteral("longName")).toString();
    if (title.isEmpty()) title = record.value(QStringLiteral("shortName")).toString();
    students->listCourse({id, title, lumora::test::fixtureCourseURL(id),
                          asTeacher ? QStringLiteral("TEACHES") : QStringLiteral("ENROLLED")});
  }
  // The student services know the teachers too: a teacher signs in to the library as well.
  lumora::test::addScenarioContentRoutes(server, storeAccounts);
  const auto signsIn = asTeacher ? teacherAccounts.front().store : lumora::test::defaultStoreFixtureAccount();
  if (!credentialsFile.isEmpty() && !writeCredentials(credentialsFile, signsIn)) {
    std::fprintf(stderr, "lumora-fixtures: cannot write %s\n", qPrintable(credentialsFile));
    return 1;
  }
  if (state) {
    auto &fixtureScenario = server.scenario();
    server.setAnswerObserver([&fixtureScenario, saver = state.get()](const lumora::test::FixtureRequest &request, int) {
      if (isWrite(request.method)) saver->save(fixtureScenario);
    });
  }
  server.setLogsRequests(true);
  std::printf("%u\n", unsigned(server.port()));
  std::fflush(stdout);
  std::fprintf(stderr, "lumora-fixtures: proxy on 127.0.0.1:%u, scenario \"%s\", CA %s\n", unsigned(server.port()),
               qPrintable(server.scenario().name()),
               qPrintable(lumora::test::FixtureServer::certificateAuthorityPath()));
  return app.exec();
}

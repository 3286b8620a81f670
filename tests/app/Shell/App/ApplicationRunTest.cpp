#include "FixturePaths.h"
#include "LumoraExecutable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora::test;

namespace {

struct LumoraRun {
  int exitCode = -1;
  bool crashed = false;
  QStringList errorLines;
};

// The built application with `arguments`, to its end; Qt's warnings end it (a crash) when it
// prints one.
LumoraRun runLumora(const QStringList &arguments, const QTemporaryDir &scratch, const QString &password = {}) {
  QProcess lumora;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_FATAL_WARNINGS"), QStringLiteral("1"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const QString runtime = scratch.path() + QStringLiteral("/runtime");
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  env.remove(QStringLiteral("LUMORA_DEVICE"));
  // The application's leaks are the leak check's business in its own tests, not this run's output.
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:intercept_tls_get_addr=0"));
  if (!password.isEmpty()) env.insert(QStringLiteral("LUMORA_SIGN_IN_PASSWORD"), password);
  lumora.setProcessEnvironment(env);
  lumora.start(lumoraExecutable(), arguments);
  LumoraRun run;
  if (!lumora.waitForStarted() || !lumora.waitForFinished(240000)) {
    lumora.kill();
    lumora.waitForFinished();
    ADD_FAILURE() << "lumora did not end";
    return run;
  }
  run.crashed = lumora.exitStatus() == QProcess::CrashExit;
  run.exitCode = lumora.exitCode();
  const QString errors = QString::fromLocal8Bit(lumora.readAllStandardError());
  run.errorLines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return run;
}

// The fixture server as ./run starts it with `arguments` (a --credentials-file among them):
// its port and the account it names, empty when it did not start.
struct FixturesRun {
  QString port, account, password;
};
FixturesRun startFixtures(QProcess &server, const QStringList &arguments, const QString &credentials) {
  server.start(fixturesExecutable(), arguments + QStringList{QStringLiteral("--credentials-file"), credentials});
  FixturesRun run;
  if (!server.waitForStarted() || !server.waitForReadyRead(60000)) return run;
  run.port = QString::fromLatin1(server.readLine()).trimmed();
  QFile secrets(credentials);
  if (!secrets.open(QIODevice::ReadOnly)) return {};
  run.account = QString::fromUtf8(secrets.readLine()).trimmed();
  run.password = QString::fromUtf8(secrets.readLine()).trimmed();
  return run;
}

class ApplicationRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(lumoraExecutable().isEmpty());
    ASSERT_TRUE(scratch.isValid());
  }
  QTemporaryDir scratch;
};

} // namespace

// The sample as ./run starts it, on the phone and the tablet: the fixture server with the library
// scenario, its student signed in, the first screen written once start-up settles. Qt's warnings
// are fatal, so a run that prints one fails. The student teaches nothing, so neither device tries
// the teacher sign-in (on the tablet its refusal would ask for the store password over the
// teacher side's "My Courses").
TEST_F(ApplicationRunTest, TheSampleRunsToItsFirstScreenWithoutAQtWarning) {
  QProcess server;
  const QString log = scratch.path() + QStringLiteral("/fixtures.log");
  server.setStandardErrorFile(log);
  const QString credentials = scratch.path() + QStringLiteral("/student");
  const auto [port, account, password] =
      startFixtures(server, {QStringLiteral("--scenario"), fixturesDirectory() + "/scenarios/library"}, credentials);
  ASSERT_FALSE(port.isEmpty());
  ASSERT_FALSE(account.isEmpty());

  for (const char *device : {"phone", "tablet"}) {
    SCOPED_TRACE(device);
    const QString shot = scratch.path() + QStringLiteral("/%1.png").arg(QString::fromLatin1(device));
    const LumoraRun run = runLumora({"--device", device, "--network-proxy", "127.0.0.1:" + port, "--trust-anchor",
                                     fixturesDirectory() + "/tls/ca.pem", "--sign-in", account, "--data-dir",
                                     scratch.path() + "/data-" + QString::fromLatin1(device), "--screenshot", shot},
                                    scratch, password);
    EXPECT_FALSE(run.crashed) << run.errorLines.join('\n').toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errorLines.join('\n').toStdString();
    EXPECT_FALSE(QImage(shot).isNull());
    QFile requests(log);
    ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
    const QByteArray served = requests.readAll();
    EXPECT_TRUE(served.contains("/ra/students/courses ->")) << "the course list was asked for";
    EXPECT_FALSE(served.contains("/QXTeacher.svx/ra/auth ->")) << served.toStdString();
  }
  server.kill();
  server.waitForFinished();
}

// A data folder that cannot be used ends the start with one line naming it and why, exit 1, before
// anything is kept in memory only.
TEST_F(ApplicationRunTest, AnUnusableDataFolderEndsTheStartWithOneLine) {
  const QString file = scratch.path() + QStringLiteral("/a-file");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const struct {
    QString folder;
    const char *reason;
  } cases[] = {{file, "it is a file"}, {QStringLiteral("/proc/self"), "cannot be made"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    const LumoraRun run = runLumora({"--offscreen", "--data-dir", c.folder}, scratch);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorLines.size(), 1) << run.errorLines.join('\n').toStdString();
    EXPECT_TRUE(run.errorLines[0].startsWith("lumora: cannot use the data folder " + c.folder + ": "))
        << run.errorLines[0].toStdString();
    EXPECT_TRUE(run.errorLines[0].contains(QLatin1String(c.reason))) << run.errorLines[0].toStdString();
  }
}

// The teacher scenario as ./run --scenario teacher --as teacher starts it, twice on one data folder
// and one state file: each launch signs the teacher in (the second on the kept session, whose
// teacher token the new server no longer knows) and asks for the teacher's course list before
// its screen is written, with no store password asked for on the way.
TEST_F(ApplicationRunTest, TheTeacherScenarioFillsTheDashboardOnEveryLaunch) {
  QProcess server;
  const QString credentials = scratch.path() + QStringLiteral("/teacher");
  const QString log = scratch.path() + QStringLiteral("/fixtures.log");
  auto courseListRequests = [&log] {
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) return qsizetype(-1);
    // The scenario's first teacher, the one --as teacher signs in.
    return qsizetype(file.readAll().count("/ra/teachers/5150/courses ->"));
  };
  qsizetype before = 0;
  for (int launch = 1; launch <= 2; ++launch) {
    SCOPED_TRACE(launch);
    server.setStandardErrorFile(log, QIODevice::Append);
    const auto [port, account, password] =
        startFixtures(server,
                      {QStringLiteral("--scenario"), fixturesDirectory() + "/scenarios/teacher", "--whole-media",
                       "--state", scratch.path() + "/state.json", "--as", "teacher"},
                      credentials);
    ASSERT_FALSE(port.isEmpty());
    ASSERT_FALSE(account.isEmpty());
    const QString shot = scratch.path() + QStringLiteral("/teacher-%1.png").arg(launch);
    const LumoraRun run = runLumora({"--device", "tablet", "--network-proxy", "127.0.0.1:" + port, "--trust-anchor",
                                     fixturesDirectory() + "/tls/ca.pem", "--sign-in", account, "--data-dir",
                                     scratch.path() + "/data-teacher", "--screenshot", shot},
                                    scratch, password);
    server.kill();
    server.waitForFinished();
    EXPECT_FALSE(run.crashed) << run.errorLines.join('\n').toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errorLines.join('\n').toStdString();
    EXPECT_FALSE(QImage(shot).isNull());
    // A store sign-in the cloud values asked for, refused or left waiting for a password.
    EXPECT_FALSE(run.errorLines.join('\n').contains(QLatin1String("QVCloudSyncController: request failed")))
        << run.errorLines.join('\n').toStdString();
    const qsizetype after = courseListRequests();
    EXPECT_GT(after, before) << "no course list request reached the fixture\n" << run.errorLines.join('\n').toStdString();
    before = after;
  }
}

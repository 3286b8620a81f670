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
// are fatal, so a run that prints one fails.
TEST_F(ApplicationRunTest, TheSampleRunsToItsFirstScreenWithoutAQtWarning) {
  QProcess server;
  const QString credentials = scratch.path() + QStringLiteral("/student");
  server.start(fixturesExecutable(), {QStringLiteral("--scenario"), fixturesDirectory() + "/scenarios/library",
                                      QStringLiteral("--credentials-file"), credentials});
  ASSERT_TRUE(server.waitForStarted());
  ASSERT_TRUE(server.waitForReadyRead(60000));
  const QString port = QString::fromLatin1(server.readLine()).trimmed();
  ASSERT_FALSE(port.isEmpty());
  QFile secrets(credentials);
  ASSERT_TRUE(secrets.open(QIODevice::ReadOnly));
  const QString account = QString::fromUtf8(secrets.readLine()).trimmed();
  const QString password = QString::fromUtf8(secrets.readLine()).trimmed();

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

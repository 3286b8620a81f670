#include "LumoraTest.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSFileManager.h"
#include "Logging/QVLogger.h"

#include <QFile>
#include <QRegularExpression>

using namespace lumora::test;

class QVLoggerTest : public LumoraTest {
protected:
  // A logger writing only to a file of this test, so lines can be read back.
  std::shared_ptr<QVLogger> fileLogger() {
    auto logger = std::make_shared<QVLogger>();
    logger->setAuxPath(logPath());
    logger->setLogToFileOnly(true);
    return logger;
  }
  QString logPath() const { return dataDir() + "/aux.log"; }
  QStringList lines() const {
    QFile f(logPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
};

TEST_F(QVLoggerTest, LineFormatParsesBack) {
  auto logger = fileLogger();
  logger->logFile("/a/b/Widget.impl", 12, "x=%d", 3);
  logger->logFile("/a/b/Widget.impl", 13, QString());
  logger->logFunction("-[QVThing run]", "%@ done", "parse");
  const QStringList got = lines();
  ASSERT_EQ(got.size(), 3);
  // Virtual time is 2 March 2014 12:00 UTC; the stamp is in the local zone, so only its shape.
  static const QRegularExpression shape(
      R"(^(\d{4})-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} Lumora\[(\d+):([0-9a-f]+)\] (.*)$)");
  const auto m = shape.match(got[0]);
  ASSERT_TRUE(m.hasMatch()) << got[0].toStdString();
  EXPECT_EQ(m.captured(2).toLongLong(), qint64(getpid()));
  EXPECT_EQ(m.captured(4), "[Widget.impl:12] x=3");
  EXPECT_TRUE(got[1].endsWith("[Widget.impl:13] <nil>"));
  EXPECT_TRUE(got[2].endsWith("-[QVThing run] parse done"));
}

TEST_F(QVLoggerTest, TheStampShowsTheCalendarYearAtNewYear) {
  NSClock::useVirtualClock(NSDate::dateWithTimeIntervalSince1970(1419984000 + 43200).timeIntervalSinceReferenceDate());
  // 31 December 2014 12:00 UTC lies in week 1 of 2015; the stamp still says 2014.
  EXPECT_TRUE(QVLogTimestamp().startsWith("2014-12-31")) << QVLogTimestamp().toStdString();
}

TEST_F(QVLoggerTest, FilterIsACaseSensitiveSubstring) {
  auto logger = fileLogger();
  logger->setFilter("Cache");
  logger->logString("Cache miss");
  logger->logString("cache miss");
  const QStringList got = lines();
  ASSERT_EQ(got.size(), 1);
  EXPECT_TRUE(got[0].endsWith("Cache miss"));
}

TEST_F(QVLoggerTest, RuntimeOverrides) {
  QVLogger logger;
  logger.setRuntimeOverride(QString());
  logger.addRuntimeOverride("Foo");
  logger.addRuntimeOverride("Bar");
  logger.addRuntimeOverride("Foo");
  EXPECT_EQ(logger.runtimeOverride(), "FooBar");
  EXPECT_TRUE(logger.shouldOverrideCondition("bar", "/x/Any.impl"));
  EXPECT_TRUE(logger.shouldOverrideCondition("Baz", "/x/Foo.impl"));
  EXPECT_FALSE(logger.shouldOverrideCondition("Baz", "/x/Qux.impl"));
  logger.removeRuntimeOverride("Foo");
  EXPECT_EQ(logger.runtimeOverride(), "Bar");

  qputenv("QVLogRuntimeOverridePattern", "^Net");
  QVLogger patterned;
  qunsetenv("QVLogRuntimeOverridePattern");
  patterned.setRuntimeOverride(QString());
  EXPECT_TRUE(patterned.shouldOverrideCondition("x", "/src/Network.impl"));
  EXPECT_TRUE(patterned.shouldOverrideCondition("NetSlow", "/src/Other.impl"));
  EXPECT_FALSE(patterned.shouldOverrideCondition("x", "/src/Other.impl"));
}

TEST_F(QVLoggerTest, RollingAndCleanUp) {
  const QString log = dataDir() + "/app.log";
  ASSERT_TRUE(NSFileManager::defaultManager()->createFileAtPath(log, QByteArray(100, 'x')));
  QVLogger::rollLogPath(log, 101);
  EXPECT_TRUE(QFile::exists(log)); // one byte below the limit stays
  QVLogger::rollLogPath(log, 100);
  EXPECT_FALSE(QFile::exists(log));
  const auto entries = *NSFileManager::defaultManager()->contentsOfDirectoryAtPath(dataDir());
  QString rolled;
  for (const QString &e : entries)
    if (e.startsWith("Rolled-") && e.endsWith("-app.log")) rolled = e;
  ASSERT_FALSE(rolled.isEmpty());

  ASSERT_TRUE(NSFileManager::defaultManager()->createFileAtPath(dataDir() + "/Rolled-x-other.log", "o"));
  ASSERT_TRUE(NSFileManager::defaultManager()->createFileAtPath(dataDir() + "/keep-app.log", "k"));
  // Files carry real modification times, so ages are measured on the real clock.
  NSClock::useRealClock();
  QVLogger::deleteRolledLogsForLogPath(log, 1e9);
  EXPECT_TRUE(QFile::exists(dataDir() + "/" + rolled)); // not old enough
  QVLogger::deleteRolledLogsForLogPath(log, -1);
  EXPECT_FALSE(QFile::exists(dataDir() + "/" + rolled));
  EXPECT_TRUE(QFile::exists(dataDir() + "/Rolled-x-other.log"));
  EXPECT_TRUE(QFile::exists(dataDir() + "/keep-app.log"));
}

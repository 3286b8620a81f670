#include "LumoraTest.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSPathUtilities.h"

#include <QDir>
#include <QFileInfo>

using namespace lumora::test;

class FoundationBasicsTest : public LumoraTest {};

TEST_F(FoundationBasicsTest, DirectoriesLiveUnderTheDataFolder) {
  const struct {
    NSSearchPathDirectory dir;
    const char *suffix;
  } cases[] = {
      {NSDocumentDirectory, "/Documents"},
      {NSLibraryDirectory, "/Library"},
      {NSCachesDirectory, "/Library/Caches"},
  };
  const QString root = QDir(dataDir()).absolutePath();
  for (const auto &c : cases) {
    const QStringList paths = NSSearchPathForDirectoriesInDomains(c.dir, NSUserDomainMask, true);
    ASSERT_EQ(paths.size(), 1);
    EXPECT_EQ(paths[0], root + QString::fromLatin1(c.suffix));
    EXPECT_TRUE(QFileInfo(paths[0]).isDir());
  }
  EXPECT_EQ(NSTemporaryDirectory(), root + QStringLiteral("/tmp/"));
  EXPECT_TRUE(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSSystemDomainMask, true).isEmpty());
}

TEST_F(FoundationBasicsTest, MainBundleIdentity) {
  const auto bundle = NSBundle::mainBundle();
  EXPECT_EQ(bundle->bundleIdentifier(), QStringLiteral("com.zelvar.lumora"));
  EXPECT_EQ(bundle->objectForInfoDictionaryKey(kCFBundleNameKey).toString(), QStringLiteral("Lumora"));
  EXPECT_TRUE(QFileInfo(bundle->resourcePath()).isDir());
  EXPECT_TRUE(bundle->pathForResource(QStringLiteral("no-such-resource"), QStringLiteral("png")).isEmpty());
}

TEST_F(FoundationBasicsTest, VirtualClockRunsWakeupsInDeadlineOrder) {
  EXPECT_EQ(NSDate::date().timeIntervalSinceReferenceDate(), kVirtualStart);
  std::vector<std::pair<int, double>> fired;
  NSClock::scheduleVirtualWakeup(kVirtualStart + 5, [&] { fired.push_back({2, NSClock::now()}); });
  NSClock::scheduleVirtualWakeup(kVirtualStart + 1, [&] { fired.push_back({1, NSClock::now()}); });
  const auto cancelled = NSClock::scheduleVirtualWakeup(kVirtualStart + 2, [&] { fired.push_back({9, 0}); });
  NSClock::cancelVirtualWakeup(cancelled);
  advance(3);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0], std::make_pair(1, kVirtualStart + 1));
  EXPECT_EQ(NSClock::now(), kVirtualStart + 3);
  advance(10);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[1], std::make_pair(2, kVirtualStart + 5));
  EXPECT_EQ(NSClock::now(), kVirtualStart + 13);
}

TEST_F(FoundationBasicsTest, DatesConvertBetweenEpochs) {
  EXPECT_EQ(NSDate::dateWithTimeIntervalSince1970(978307200.0).timeIntervalSinceReferenceDate(), 0.0);
  EXPECT_EQ(NSDate(0).description(), QStringLiteral("2001-01-01 00:00:00 +0000"));
  EXPECT_LT(NSDate::distantPast(), NSDate::date());
  EXPECT_GT(NSDate::distantFuture(), NSDate::date());
}

#include "LumoraTest.h"

#include "Shell/EDLaunchOptions.h"

using namespace lumora::test;

TEST(LaunchOptionsTest, ParsesEveryOptionAndRejectsBadOnes) {
  QString error;
  auto ok = EDLaunchOptions::parse({"--device", "tablet", "--data-dir=/tmp/x", "--offscreen", "--screenshot", "a.png"},
                                   &error);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->device, QStringLiteral("tablet"));
  EXPECT_EQ(ok->dataDir, QStringLiteral("/tmp/x"));
  EXPECT_TRUE(ok->offscreen);
  EXPECT_EQ(ok->screenshotPath, QStringLiteral("a.png"));

  auto list = EDLaunchOptions::parse({"--device", "list"}, &error);
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->listDevices);

  const QStringList bad[] = {{"--bogus"}, {"--device", "toaster"}, {"--device"}, {"--screenshot"}, {"--data-dir="}};
  for (const auto &args : bad) {
    SCOPED_TRACE(args.join(' ').toStdString());
    error.clear();
    EXPECT_FALSE(EDLaunchOptions::parse(args, &error).has_value());
    EXPECT_TRUE(error.startsWith("lumora: "));
    EXPECT_FALSE(error.contains('\n'));
  }
}

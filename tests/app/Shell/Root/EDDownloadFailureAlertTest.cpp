#include "AlertWindowProbe.h"
#include "LumoraTest.h"

#include "Shell/Root/EDRootViewController.h"
#include "Sync/EDMaterialDownloader.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"

using namespace lumora::test;

namespace {

class EDDownloadFailureAlertTest : public LumoraTest {
protected:
  void TearDown() override {
    EDRootViewController::setSharedInstance(nullptr);
    LumoraTest::TearDown();
  }
  static void fail(const QVariantMap &info) {
    NSNotificationCenter::defaultCenter()->postNotificationName(kEDDownloadManagerFailedNotification, {}, info);
    processEvents();
  }
};

} // namespace

// A failed download says what the downloader's failure says, one alert however many fail at once;
// without a reason it says so in general words.
TEST_F(EDDownloadFailureAlertTest, AFailedDownloadShowsTheDownloadersReasonOnce) {
  AlertWindowProbe probe;
  EDRootViewController::setSharedInstance(std::make_shared<EDRootViewController>());
  fail({{"message", "not found"}});
  const auto alert = probe.alert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), NSLocalizedString("DOWNLOAD_FAILED_TITLE"));
  EXPECT_EQ(alert->message(), QStringLiteral("not found"));
  fail({{"message", "You are offline. Connect to the Internet and try again."}});
  EXPECT_EQ(probe.alert(), alert) << "one at a time";

  probe.tap(alert, alert->cancelButtonIndex());
  advance(1);
  fail({});
  ASSERT_TRUE(probe.alert());
  EXPECT_NE(probe.alert(), alert);
  EXPECT_EQ(probe.alert()->message(), NSLocalizedString("DOWNLOAD_FAILED_BODY"));
}

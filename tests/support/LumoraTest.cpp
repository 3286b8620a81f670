#include "LumoraTest.h"
#include "FixturePaths.h"

#include "Foundation/NSPathUtilities.h"
#include "Services/Applications/URLOpenPolicy.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIMenuController.h"
#include "UIKit/UITableView.h"
#include "UIKit/_UIAlertWindow.h"
#include "UIKit/_UIModalScope.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace lumora::test {

namespace {
constexpr qint64 kOtherThreadsPatienceMs = 60000;

struct DesktopRecord {
  std::mutex mutex;
  QStringList opened;
};

DesktopRecord &desktopRecord() {
  static DesktopRecord record;
  return record;
}
} // namespace

void LumoraTest::SetUp() {
  m_dir = std::make_unique<QTemporaryDir>();
  ASSERT_TRUE(m_dir->isValid());
  platform::setDataDirectory(m_dir->path());
  m_savedProfile = UIDeviceProfile::current();
  NSClock::useVirtualClock(kVirtualStart);
  // Under tests a table batch that does not fit the data is an error, not a quiet reload.
  UITableView::setRaisesOnInconsistentUpdate(true);
  platform::resetURLOpenHandlers();
  {
    std::lock_guard lock(desktopRecord().mutex);
    desktopRecord().opened.clear();
  }
  platform::setDesktopURLOpener([](const NSURL &url) {
    std::lock_guard lock(desktopRecord().mutex);
    desktopRecord().opened << url.absoluteString();
    return true;
  });
}

QStringList LumoraTest::desktopOpenedURLs() {
  std::lock_guard lock(desktopRecord().mutex);
  return desktopRecord().opened;
}

void LumoraTest::TearDown() {
  processEvents();
  // The keyboard, the edit menu and the alert window are process-wide: no test leaves them up for
  // the next.
  _UIAlertWindow::reset();
  _UIModalScope::reset();
  UIKeyboard::reset();
  UIMenuController::sharedMenuController()->reset();
  NSClock::useRealClock();
  UIDeviceProfile::setCurrent(m_savedProfile);
  m_dir.reset();
}

void LumoraTest::useDevice(const QString &name) {
  const auto profile = UIDeviceProfile::builtInProfileNamed(name);
  ASSERT_TRUE(profile.has_value()) << name.toStdString();
  UIDeviceProfile::setCurrent(*profile);
}

void LumoraTest::useProfile(const UIDeviceProfile &profile) { UIDeviceProfile::setCurrent(profile); }

void LumoraTest::advance(double seconds) {
  NSClock::advance(seconds);
  processEvents();
}

void LumoraTest::processEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void LumoraTest::waitForOtherThreads() {
  // Blocks until an event arrives, at most until the short real-time timer fires: events from
  // other threads wake it at once.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(5);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
}

bool LumoraTest::drainQueue(NSOperationQueue &queue, double step) {
  queue.cancelAllOperations();
  queue.setSuspended(false);
  return runUntil([&] { return queue.operationCount() == 0; }, step);
}

bool LumoraTest::runUntil(const std::function<bool()> &done, double step, int limit) {
  // Without a clock step the loop only waits for other threads, whose speed depends on the
  // machine's load: bound it by real time instead of by a count of short waits.
  QElapsedTimer waited;
  waited.start();
  for (int i = 0; i < limit || (step == 0 && waited.elapsed() < kOtherThreadsPatienceMs); ++i) {
    processEvents();
    if (done()) return true;
    // Give other threads (loopback server, workers) a moment to answer without sleeping on time.
    waitForOtherThreads();
    if (done()) return true;
    NSClock::advance(step);
  }
  ADD_FAILURE() << "condition never became true";
  return false;
}

QString LumoraTest::fixturePath(const QString &name) const {
  return fixturesDirectory() + QLatin1Char('/') + name;
}

} // namespace lumora::test

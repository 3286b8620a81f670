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

QString LumoraTest::fixturePath(const QString &name) const { return fixturesDirectory() + QLatin1Char('/') + name; }

} // namespace lumora::test

#if defined(__SANITIZE_THREAD__)
#define LUMORA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMORA_THREAD_SANITIZER 1
#endif
#endif

#if LUMORA_THREAD_SANITIZER
#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>

// QProcess starts a child with clone(CLONE_VM | CLONE_VFORK): until it execs, the child runs in
// this process's memory, and the sanitizer's interceptors of what it calls there (signal, dup3,
// close) change the runtime's state of the parent while the parent's other threads go on. That
// corrupts the runtime: reports of accesses that both hold one lock, failed internal checks and
// crashes, all after a test that started a child. Here such a start is a real fork, which the
// sanitizer prepares for; the child runs only Qt's start-up code in its own copy, then execs.
extern "C" int clone(int (*child)(void *), void *stack, int flags, void *argument, ...) noexcept {
  va_list rest;
  va_start(rest, argument);
  pid_t *parentTID = va_arg(rest, pid_t *);
  void *tls = va_arg(rest, void *);
  pid_t *childTID = va_arg(rest, pid_t *);
  va_end(rest);
  using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
  static const auto real = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
  constexpr int kVFork = CLONE_VM | CLONE_VFORK;
  constexpr int kSignalMask = 0xff;
  if ((flags & kVFork) != kVFork || (flags & ~(kVFork | CLONE_PIDFD | kSignalMask)) != 0)
    return real(child, stack, flags, argument, parentTID, tls, childTID);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(child(argument));
  if (flags & CLONE_PIDFD) {
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) { // a start that failed, with no child left behind
      const int error = errno;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      errno = error;
      return -1;
    }
    *parentTID = pidfd;
  }
  return pid;
}
#endif

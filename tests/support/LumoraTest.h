#pragma once
// The fixture every test starts from: a fresh temporary data folder, a chosen device profile and
// the virtual clock, all put back afterwards.

#include "Foundation/NSClock.h"
#include "Foundation/NSOperation.h"
#include "UIKit/UIDeviceProfile.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace lumora::test {

// Sunday 2 March 2014 12:00:00 UTC: a fixed, ordinary moment for virtual time.
inline constexpr double kVirtualStart = 415454400.0;

class LumoraTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Switches the device profile for the rest of the test.
  void useDevice(const QString &name);
  void useProfile(const UIDeviceProfile &profile);

  // Steps virtual time and runs what fell due on this thread's event loop.
  void advance(double seconds);
  // Runs this thread's pending events (no waiting).
  static void processEvents();
  // Runs this thread's events, waiting a few milliseconds for another thread (the loopback server,
  // a worker) to post one. Never advances time.
  static void waitForOtherThreads();
  // Runs events until `done` answers true, stepping virtual time in `step` seconds at most `limit`
  // times (with no step: until other threads answered, for up to a minute of real time). Fails the
  // test when it never becomes true.
  bool runUntil(const std::function<bool()> &done, double step = 0.1, int limit = 1000);
  // Cancels what `queue` holds, lets it run even if it was suspended, and runs events until it is
  // empty (`step` as for runUntil).
  bool drainQueue(NSOperationQueue &queue, double step = 1.0);

  // The web and mail links the system handed to the desktop during this test: tests record them,
  // nothing opens for real.
  static QStringList desktopOpenedURLs();

  QString dataDir() const { return m_dir->path(); }
  QString fixturePath(const QString &name) const;

private:
  std::unique_ptr<QTemporaryDir> m_dir;
  UIDeviceProfile m_savedProfile;
};

} // namespace lumora::test

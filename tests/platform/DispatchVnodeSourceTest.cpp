#include "LumoraTest.h"

#include "Foundation/dispatch_source_vnode.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

using namespace lumora::test;

namespace {

void append(const QString &path, const QByteArray &bytes) {
  const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.constData(), bytes.size()), bytes.size());
  close(fd);
}

// A source on one file that records the bits of each delivery.
struct Watched {
  Watched(const QString &path, unsigned long mask) : queue(dispatch_queue_create("vnode-test")) {
    fd = open(QFile::encodeName(path).constData(), O_EVTONLY | O_CLOEXEC);
    source = dispatch_source_create(DISPATCH_SOURCE_TYPE_VNODE, std::uintptr_t(fd), mask, queue);
    if (!source) return;
    dispatch_source_set_event_handler(source, [this] {
      std::lock_guard lock(mutex);
      deliveries.push_back(dispatch_source_get_data(source));
    });
    const int descriptor = fd;
    dispatch_source_set_cancel_handler(source, [this, descriptor] {
      close(descriptor);
      cancelled = true;
    });
  }
  unsigned long seen() {
    std::lock_guard lock(mutex);
    unsigned long all = 0;
    for (auto bits : deliveries)
      all |= bits;
    return all;
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return deliveries.size();
  }

  int fd = -1;
  dispatch_queue_t queue;
  dispatch_source_vnode_t source;
  std::mutex mutex;
  std::vector<unsigned long> deliveries;
  std::atomic<bool> cancelled{false};
};

} // namespace

class DispatchVnodeSourceTest : public LumoraTest {
protected:
  QString path() const { return dataDir() + QStringLiteral("/watched"); }
};

TEST_F(DispatchVnodeSourceTest, ReportsWritesGrowthAndDeletionWithinItsMask) {
  append(path(), "a");
  Watched all(path(), DISPATCH_VNODE_DELETE | DISPATCH_VNODE_WRITE | DISPATCH_VNODE_EXTEND | DISPATCH_VNODE_RENAME);
  Watched deleteOnly(path(), DISPATCH_VNODE_DELETE);
  ASSERT_TRUE(all.source && deleteOnly.source);
  EXPECT_EQ(dispatch_source_get_handle(all.source), std::uintptr_t(all.fd));
  dispatch_resume(all.source);
  dispatch_resume(deleteOnly.source);

  append(path(), "bc");
  ASSERT_TRUE(runUntil([&] { return all.seen() == (DISPATCH_VNODE_WRITE | DISPATCH_VNODE_EXTEND); }, 0.0));
  // Renamed: the source follows the file, not its name.
  ASSERT_TRUE(QFile::rename(path(), path() + QStringLiteral("2")));
  ASSERT_TRUE(runUntil([&] { return all.seen() & DISPATCH_VNODE_RENAME; }, 0.0));
  ASSERT_TRUE(QFile::remove(path() + QStringLiteral("2")));
  ASSERT_TRUE(runUntil([&] { return (all.seen() & DISPATCH_VNODE_DELETE) && deleteOnly.count() > 0; }, 0.0));
  EXPECT_EQ(deleteOnly.seen(), DISPATCH_VNODE_DELETE);

  for (auto *watched : {&all, &deleteOnly}) {
    dispatch_source_cancel(watched->source);
    EXPECT_EQ(dispatch_source_testcancel(watched->source), 1);
    ASSERT_TRUE(runUntil([&] { return watched->cancelled.load(); }, 0.0));
  }
}

TEST_F(DispatchVnodeSourceTest, HoldsEventsWhileSuspendedAndStopsWhenCancelled) {
  append(path(), "a");
  Watched watched(path(), DISPATCH_VNODE_WRITE);
  ASSERT_TRUE(watched.source);
  append(path(), "b"); // before the first resume: kept for it
  for (int i = 0; i < 3; ++i)
    waitForOtherThreads();
  EXPECT_EQ(watched.count(), 0u);
  dispatch_resume(watched.source);
  ASSERT_TRUE(runUntil([&] { return watched.count() == 1; }, 0.0));

  dispatch_source_cancel(watched.source);
  ASSERT_TRUE(runUntil([&] { return watched.cancelled.load(); }, 0.0));
  append(path(), "c");
  for (int i = 0; i < 3; ++i)
    waitForOtherThreads();
  EXPECT_EQ(watched.count(), 1u);

  // A directory watched alone shows its removal.
  const QString folder = dataDir() + QStringLiteral("/folder");
  ASSERT_TRUE(QDir().mkpath(folder));
  Watched directory(folder, DISPATCH_VNODE_DELETE | DISPATCH_VNODE_WRITE);
  ASSERT_TRUE(directory.source);
  dispatch_resume(directory.source);
  append(folder + QStringLiteral("/child"), "x");
  ASSERT_TRUE(runUntil([&] { return directory.seen() & DISPATCH_VNODE_WRITE; }, 0.0));
  ASSERT_TRUE(QDir(folder).removeRecursively());
  ASSERT_TRUE(runUntil([&] { return directory.seen() & DISPATCH_VNODE_DELETE; }, 0.0));
  dispatch_source_cancel(directory.source);
  ASSERT_TRUE(runUntil([&] { return directory.cancelled.load(); }, 0.0));

  EXPECT_EQ(dispatch_source_create(DISPATCH_SOURCE_TYPE_VNODE, std::uintptr_t(-1), DISPATCH_VNODE_WRITE,
                                   dispatch_queue_create("vnode-test")),
            nullptr);
}

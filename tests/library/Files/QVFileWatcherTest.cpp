#include "LumoraTest.h"

#include "Files/QVFileWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

using namespace lumora::test;

namespace {

// What one watch was told, in order.
struct Reports {
  std::vector<NSInteger> codes;
  QVFileWatcherBlock block() {
    return [this](NSInteger change) { codes.push_back(change); };
  }
};

void append(const QString &path, const QByteArray &bytes) {
  const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.constData(), bytes.size()), bytes.size());
  close(fd);
}

// Descriptors of this process open on `path`.
int descriptorsOn(const QString &path) {
  int count = 0;
  const QString canonical = QFileInfo(path).absoluteFilePath();
  for (const auto &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
    if (fd.symLinkTarget() == canonical) ++count;
  }
  return count;
}

} // namespace

class QVFileWatcherTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    m_folder = dataDir() + QStringLiteral("/watched");
    ASSERT_TRUE(QDir().mkpath(m_folder));
    m_path = m_folder + QStringLiteral("/books.plist");
  }
  // Waits until `reports` holds `count` codes (kernel events arrive on their own time).
  void waitFor(const Reports &reports, std::size_t count) {
    ASSERT_TRUE(runUntil([&] { return reports.codes.size() >= count; }, 0.0)) << count;
    // Nothing more is on its way for the step just taken.
    for (int i = 0; i < 4; ++i)
      waitForOtherThreads();
  }

  std::shared_ptr<QVFileWatcher> m_watcher = std::make_shared<QVFileWatcher>();
  QString m_folder, m_path;
  NSOperationQueuePtr m_main = NSOperationQueue::mainQueue();
};

TEST_F(QVFileWatcherTest, FollowsAFileThroughCreateChangeRemoveAndSave) {
  Reports reports;
  auto entry = m_watcher->watchFileAtPath(m_path, m_main, reports.block());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->filePath(), m_path);

  // Other files of the directory mean nothing while the watched one is missing.
  append(m_folder + QStringLiteral("/other"), "x");
  QFile::remove(m_folder + QStringLiteral("/other"));

  append(m_path, QByteArray()); // created empty
  waitFor(reports, 1);
  append(m_path, "data");
  waitFor(reports, 2);
  ASSERT_TRUE(QFile::remove(m_path));
  waitFor(reports, 3);
  append(m_path, QByteArray());
  waitFor(reports, 4);
  // Saving by renaming a new file over the watched one: replaced in place.
  append(m_folder + QStringLiteral("/books.tmp"), "new");
  ASSERT_EQ(rename(QFile::encodeName(m_folder + QStringLiteral("/books.tmp")).constData(),
                   QFile::encodeName(m_path).constData()),
            0);
  waitFor(reports, 5);
  // Renamed away: gone.
  ASSERT_TRUE(QFile::rename(m_path, m_folder + QStringLiteral("/moved")));
  waitFor(reports, 6);
  EXPECT_EQ(reports.codes, (std::vector<NSInteger>{1, 3, 2, 1, 3, 2}));
  m_watcher->removeWatcher(entry);
}

TEST_F(QVFileWatcherTest, UnwatchablePathsAndRemovedDirectories) {
  Reports ignored;
  EXPECT_EQ(m_watcher->watchFileAtPath(dataDir() + QStringLiteral("/missing/file"), m_main, ignored.block()), nullptr);

  Reports first, second;
  auto a = m_watcher->watchFileAtPath(m_path, m_main, first.block());
  auto b = m_watcher->watchFileAtPath(m_path, m_main, second.block());
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(QDir(m_folder).removeRecursively());
  waitFor(first, 1);
  waitFor(second, 1);
  EXPECT_EQ(first.codes, std::vector<NSInteger>{4});
  EXPECT_EQ(second.codes, std::vector<NSInteger>{4});
  EXPECT_FALSE(a->block());

  // The same path afterwards: nil while it cannot be watched, a fresh source once it can.
  Reports third;
  EXPECT_EQ(m_watcher->watchFileAtPath(m_path, m_main, third.block()), nullptr);
  ASSERT_TRUE(QDir().mkpath(m_folder));
  auto c = m_watcher->watchFileAtPath(m_path, m_main, third.block());
  ASSERT_TRUE(c);
  append(m_path, QByteArray()); // empty: a write racing the new source could also report 3
  waitFor(third, 1);
  EXPECT_EQ(third.codes, std::vector<NSInteger>{1});
  m_watcher->removeWatcher(a);
  m_watcher->removeWatcher(c);
}

TEST_F(QVFileWatcherTest, WatchesOfOnePathShareOneSource) {
  append(m_path, "v1");
  Reports first, second;
  auto a = m_watcher->watchFileAtPath(m_path, m_main, first.block());
  auto b = m_watcher->watchFileAtPath(m_path, m_main, second.block());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(descriptorsOn(m_path), 1);
  append(m_path, "v2");
  waitFor(first, 1);
  waitFor(second, 1);

  m_watcher->removeWatcher(a);
  m_watcher->removeWatcher(nullptr);
  append(m_path, "v3");
  waitFor(second, 2);
  EXPECT_EQ(first.codes, std::vector<NSInteger>{3});
  EXPECT_EQ(second.codes, (std::vector<NSInteger>{3, 3}));

  m_watcher->removeWatcher(b);
  ASSERT_TRUE(runUntil([&] { return descriptorsOn(m_path) == 0; }, 0.0));
}

TEST_F(QVFileWatcherTest, QueuedReportSurvivesRemoval) {
  auto queue = std::make_shared<NSOperationQueue>();
  queue->setSuspended(true);
  std::atomic<int> heard{0};
  append(m_path, "v1");
  auto entry = m_watcher->watchFileAtPath(m_path, queue, [&](NSInteger change) {
    EXPECT_EQ(change, QVFileWatcherFileModified);
    ++heard;
  });
  ASSERT_TRUE(entry);
  append(m_path, "v2");
  ASSERT_TRUE(runUntil([&] { return queue->operationCount() == 1; }, 0.0));
  m_watcher->removeWatcher(entry);
  EXPECT_FALSE(entry->block());
  queue->setSuspended(false);
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(heard, 1);
}

TEST_F(QVFileWatcherTest, BlocksMayWatchAndRemoveFromTheirQueue) {
  Reports reports;
  QVFileWatcherEntryPtr entry, again;
  entry = m_watcher->watchFileAtPath(m_path, m_main, [&](NSInteger change) {
    reports.codes.push_back(change);
    m_watcher->removeWatcher(entry);
    again = m_watcher->watchFileAtPath(m_path, m_main, reports.block());
  });
  append(m_path, QByteArray());
  waitFor(reports, 1);
  ASSERT_TRUE(again);
  ASSERT_TRUE(QFile::remove(m_path));
  waitFor(reports, 2);
  EXPECT_EQ(reports.codes, (std::vector<NSInteger>{1, 2}));
  m_watcher->removeWatcher(again);
}

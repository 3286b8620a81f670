#pragma once
// Tells interested parties when a file appears, changes, disappears or can no longer be watched.
// A path is watched through kernel file events; while the file is missing its directory is
// watched instead, so a file that is deleted and written again (as saving often does) is followed.
// All watches of one path share one kernel source. Each watch's block runs on the operation
// queue the caller chose, never on the watcher's own queue.

#include "Foundation/NSObjCRuntime.h"
#include "Foundation/NSOperation.h"
#include "Foundation/dispatch.h"
#include "Foundation/dispatch_source_vnode.h"
#include "Runtime/QVFactoryToken.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The change codes handed to the blocks.
enum : NSInteger {
  QVFileWatcherFileAppeared = 1,
  QVFileWatcherFileDisappeared = 2,
  QVFileWatcherFileModified = 3, // also: replaced in place
  QVFileWatcherWatchEnded = 4,   // the path can no longer be watched; the entry is invalid
};

using QVFileWatcherBlock = std::function<void(NSInteger change)>;

class QVFileWatcherEntry;
class QVFileWatcherPathGroup;
class QVFileWatcher;
using QVFileWatcherEntryPtr = std::shared_ptr<QVFileWatcherEntry>;
using QVFileWatcherPathGroupPtr = std::shared_ptr<QVFileWatcherPathGroup>;

// One watch: the caller's handle.
class QVFileWatcherEntry {
public:
  QVFileWatcherEntry(NSOperationQueuePtr queue, QVFileWatcherBlock block);

  QString filePath() const { return m_filePath; }
  void setFilePath(const QString &path) { m_filePath = path; }
  const NSOperationQueuePtr &queue() const { return m_queue; }
  const QVFileWatcherBlock &block() const { return m_block; }
  // Drops the block.
  void invalidate() { m_block = nullptr; }
  std::size_t hash() const;

private:
  QString m_filePath;
  NSOperationQueuePtr m_queue;
  QVFileWatcherBlock m_block;
};

// The watches of one path and the kernel source they share. Used only on the watcher's queue.
class QVFileWatcherPathGroup : public std::enable_shared_from_this<QVFileWatcherPathGroup> {
  using Token = QVFactoryToken<QVFileWatcherPathGroup>;

public:
  // Null when the first source cannot be set up.
  static QVFileWatcherPathGroupPtr initWithFilePath(const QString &filePath, const dispatch_queue_t &targetQueue);
  QVFileWatcherPathGroup(Token, const QString &filePath, dispatch_queue_t targetQueue);
  ~QVFileWatcherPathGroup();

  QString filePath() const { return m_filePath; }
  NSUInteger numberOfEntries() const { return m_entries.size(); }
  bool isWatchingDirectory() const { return m_watchingDirectory; }

  // Sets a source up first when the group has none; false when that fails.
  bool addEntry(const QVFileWatcherEntryPtr &entry);
  void removeEntry(const QVFileWatcherEntryPtr &entry);
  bool setupSource();
  void teardown();
  void handleDeleteOrRename();
  void handleWrite();
  void invalidateEntries();
  static void enqueueBlocksForEntries(const std::vector<QVFileWatcherEntryPtr> &entries, NSInteger change);

private:
  dispatch_source_vnode_t openSource(const QString &path) const;
  void handleEvent();

  QString m_filePath;
  std::vector<QVFileWatcherEntryPtr> m_entries;
  dispatch_queue_t m_targetQueue;
  dispatch_source_vnode_t m_source;
  bool m_watchingDirectory = false;
};

class QVFileWatcher {
public:
  static std::shared_ptr<QVFileWatcher> defaultWatcher();
  QVFileWatcher();
  ~QVFileWatcher();
  QVFileWatcher(const QVFileWatcher &) = delete;
  QVFileWatcher &operator=(const QVFileWatcher &) = delete;

  // Null when the path can be watched neither directly nor through its directory.
  QVFileWatcherEntryPtr watchFileAtPath(const QString &filePath, const NSOperationQueuePtr &queue,
                                        QVFileWatcherBlock block);
  void removeWatcher(const QVFileWatcherEntryPtr &entry);

private:
  dispatch_queue_t m_queue;
  QHash<QString, QVFileWatcherPathGroupPtr> m_groups; // only on m_queue
};

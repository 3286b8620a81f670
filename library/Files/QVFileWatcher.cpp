#include "QVFileWatcher.h"

#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"

#include <QFile>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

constexpr unsigned long kWatchedEvents = DISPATCH_VNODE_DELETE | DISPATCH_VNODE_WRITE | DISPATCH_VNODE_EXTEND |
                                         DISPATCH_VNODE_RENAME | DISPATCH_VNODE_REVOKE;
constexpr unsigned long kGoneEvents = DISPATCH_VNODE_DELETE | DISPATCH_VNODE_RENAME | DISPATCH_VNODE_REVOKE;
constexpr unsigned long kWriteEvents = DISPATCH_VNODE_WRITE | DISPATCH_VNODE_EXTEND;

QString directoryOfPath(const QString &path) {
  const auto slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QString();
  return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

// Entries.

QVFileWatcherEntry::QVFileWatcherEntry(NSOperationQueuePtr queue, QVFileWatcherBlock block)
    : m_queue(std::move(queue)), m_block(std::move(block)) {}

std::size_t QVFileWatcherEntry::hash() const {
  return std::size_t(qHash(m_filePath)) ^ std::hash<const void *>()(m_queue.get()) ^
         std::hash<const void *>()(&m_block);
}

// Path groups.

QVFileWatcherPathGroupPtr QVFileWatcherPathGroup::initWithFilePath(const QString &filePath,
                                                                   const dispatch_queue_t &targetQueue) {
  auto group = std::make_shared<QVFileWatcherPathGroup>(Token{}, filePath, targetQueue);
  return group->setupSource() ? group : nullptr;
}

QVFileWatcherPathGroup::QVFileWatcherPathGroup(Token, const QString &filePath, dispatch_queue_t targetQueue)
    : m_filePath(filePath), m_targetQueue(std::move(targetQueue)) {}

QVFileWatcherPathGroup::~QVFileWatcherPathGroup() {
  if (m_source) {
    NSLog(QStringLiteral("%@ dealloc'd with active source"), m_filePath);
    teardown();
  }
}

dispatch_source_vnode_t QVFileWatcherPathGroup::openSource(const QString &path) const {
  if (path.isEmpty()) return nullptr;
  const int fd = open(QFile::encodeName(path).constData(), O_EVTONLY | O_SYMLINK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto source = dispatch_source_create(DISPATCH_SOURCE_TYPE_VNODE, std::uintptr_t(fd), kWatchedEvents, m_targetQueue);
  if (!source) {
    close(fd);
    return nullptr;
  }
  dispatch_source_set_cancel_handler(source, [fd] { close(fd); });
  dispatch_resume(source);
  return source;
}

bool QVFileWatcherPathGroup::setupSource() {
  NSAssert(!m_source, "%s called with an active source on %@", __func__, m_filePath);
  auto source = openSource(m_filePath);
  bool watchingDirectory = false;
  if (!source) {
    auto directorySource = openSource(directoryOfPath(m_filePath));
    if (!directorySource) return false;
    // The file may have appeared meanwhile.
    source = openSource(m_filePath);
    if (source) {
      dispatch_source_cancel(directorySource);
    } else {
      source = std::move(directorySource);
      watchingDirectory = true;
    }
  }
  m_watchingDirectory = watchingDirectory;
  std::weak_ptr<QVFileWatcherPathGroup> weak = weak_from_this();
  dispatch_source_set_event_handler(source, [weak] {
    if (auto group = weak.lock()) group->handleEvent();
  });
  m_source = std::move(source);
  return true;
}

void QVFileWatcherPathGroup::handleEvent() {
  if (!m_source) return;
  const unsigned long events = dispatch_source_get_data(m_source);
  if (events & kGoneEvents) {
    handleDeleteOrRename();
  } else if (events & kWriteEvents) {
    handleWrite();
  } else {
    NSAssert(false, "Unexpected data from event handler: %@",
             QStringLiteral("%1%2").arg(events ? QStringLiteral("0x") : QString()).arg(events, 0, 16));
  }
}

void QVFileWatcherPathGroup::teardown() {
  if (!m_source) return;
  dispatch_source_cancel(m_source);
  m_source.reset();
}

void QVFileWatcherPathGroup::handleDeleteOrRename() {
  const bool wasWatchingDirectory = m_watchingDirectory;
  teardown();
  if (!setupSource()) {
    invalidateEntries();
    return;
  }
  if (m_watchingDirectory) {
    if (!wasWatchingDirectory) enqueueBlocksForEntries(m_entries, QVFileWatcherFileDisappeared);
  } else {
    enqueueBlocksForEntries(m_entries, wasWatchingDirectory ? QVFileWatcherFileAppeared : QVFileWatcherFileModified);
  }
}

void QVFileWatcherPathGroup::handleWrite() {
  if (!m_watchingDirectory) {
    enqueueBlocksForEntries(m_entries, QVFileWatcherFileModified);
    return;
  }
  // Something in the directory changed: has the file come back?
  struct stat st {};
  if (lstat(QFile::encodeName(m_filePath).constData(), &st) != 0) {
    const int error = errno;
    if (error != ENOENT)
      NSLog(QStringLiteral("Unexpected error with lstat(\"%@\"): %@"), m_filePath,
            QString::fromLocal8Bit(std::strerror(error)));
    return;
  }
  teardown();
  if (!setupSource()) {
    invalidateEntries();
    return;
  }
  if (!m_watchingDirectory) enqueueBlocksForEntries(m_entries, QVFileWatcherFileAppeared);
}

// Each block is dropped before its last report is queued: whoever hears the report, on whatever
// thread, sees the entry ended.
void QVFileWatcherPathGroup::invalidateEntries() {
  const auto entries = std::exchange(m_entries, {});
  for (const auto &entry : entries) {
    const auto block = entry->block();
    entry->invalidate();
    if (block && entry->queue())
      entry->queue()->addOperationWithBlock([entry, block] { block(QVFileWatcherWatchEnded); });
  }
}

void QVFileWatcherPathGroup::enqueueBlocksForEntries(const std::vector<QVFileWatcherEntryPtr> &entries,
                                                     NSInteger change) {
  for (const auto &entry : entries) {
    auto block = entry->block();
    if (!block || !entry->queue()) continue;
    // Holding the entry and its block: a later removal does not take back a queued report.
    entry->queue()->addOperationWithBlock([entry, block, change] { block(change); });
  }
}

bool QVFileWatcherPathGroup::addEntry(const QVFileWatcherEntryPtr &entry) {
  if (!m_source && !setupSource()) return false;
  entry->setFilePath(m_filePath);
  m_entries.push_back(entry);
  return true;
}

void QVFileWatcherPathGroup::removeEntry(const QVFileWatcherEntryPtr &entry) { std::erase(m_entries, entry); }

// The watcher.

std::shared_ptr<QVFileWatcher> QVFileWatcher::defaultWatcher() {
  static std::once_flag once;
  static std::shared_ptr<QVFileWatcher> watcher;
  std::call_once(once, [] { watcher = std::make_shared<QVFileWatcher>(); });
  return watcher;
}

QVFileWatcher::QVFileWatcher() {
  const QString label = QStringLiteral("com.zelvar.Paginet.QVFileWatcher.0x%1").arg(quintptr(this), 0, 16);
  m_queue = dispatch_queue_create(label.toUtf8().constData());
}

QVFileWatcher::~QVFileWatcher() {
  auto groups = std::move(m_groups);
  dispatch_async(m_queue, [groups] {
    for (const auto &group : groups) {
      group->invalidateEntries();
      group->teardown();
    }
  });
}

QVFileWatcherEntryPtr QVFileWatcher::watchFileAtPath(const QString &filePath, const NSOperationQueuePtr &queue,
                                                     QVFileWatcherBlock block) {
  NSAssert(!filePath.isNull(), "Invalid parameter not satisfying: %s", "filePath != nil");
  NSAssert(queue != nullptr, "Invalid parameter not satisfying: %s", "queue != nil");
  NSAssert(block != nullptr, "Invalid parameter not satisfying: %s", "block != nil");
  QVFileWatcherEntryPtr answer;
  dispatch_sync(m_queue, [&] {
    auto group = m_groups.value(filePath);
    if (!group) {
      group = QVFileWatcherPathGroup::initWithFilePath(filePath, m_queue);
      if (!group) return;
      m_groups.insert(filePath, group);
    }
    auto entry = std::make_shared<QVFileWatcherEntry>(queue, std::move(block));
    if (!group->addEntry(entry)) {
      m_groups.remove(filePath);
      return;
    }
    answer = std::move(entry);
  });
  return answer;
}

void QVFileWatcher::removeWatcher(const QVFileWatcherEntryPtr &entry) {
  if (!entry) return;
  dispatch_sync(m_queue, [&] {
    auto group = m_groups.value(entry->filePath());
    if (group) group->removeEntry(entry);
    entry->invalidate();
    if (group && group->numberOfEntries() == 0) {
      group->teardown();
      m_groups.remove(entry->filePath());
    }
  });
}

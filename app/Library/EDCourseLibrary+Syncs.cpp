#include "Library/EDCourseLibrary.h"

#include "Network/Reachability+EDAdditions.h"
#include "Sync/EDBooksPListCoursesSync.h"
#include "Sync/EDLegacyRemoteSync.h"

#include <mutex>

void EDCourseLibrary::syncWithBooksLibrary() {
  auto sync = std::make_shared<EDBooksPListCoursesSync>();
  std::weak_ptr<EDCourseLibrary> weakSelf = weak_from_this();
  std::weak_ptr<EDBooksPListCoursesSync> weakSync = sync;
  sync->setCompletionBlock([weakSelf, weakSync] {
    const auto self = weakSelf.lock();
    if (!self) return;
    std::lock_guard lock(self->m_booksSyncMutex);
    if (self->m_booksSync == weakSync.lock()) self->m_booksSync.reset();
  });
  {
    std::lock_guard lock(m_booksSyncMutex);
    if (m_booksSync) m_booksSync->cancel();
    m_booksSync = sync;
  }
  m_syncQueue->addOperation(sync);
}

void EDCourseLibrary::syncWithLegacyCourseFeeds(bool ignoreLastUpdateTime, NSInteger priority) {
  if (auto reachability = ED::sharedReachability();
      reachability && reachability->currentReachabilityStatus() == NotReachable)
    return;
  auto sync = std::make_shared<EDLegacyRemoteSync>();
  sync->setIgnoreLastUpdateTime(ignoreLastUpdateTime);
  sync->setQueuePriority(priority);
  std::weak_ptr<EDCourseLibrary> weakSelf = weak_from_this();
  std::weak_ptr<EDLegacyRemoteSync> weakSync = sync;
  sync->setCompletionBlock([weakSelf, weakSync] {
    auto self = weakSelf.lock();
    if (!self) return;
    std::lock_guard lock(self->m_legacyFeedSyncMutex);
    if (self->m_legacyFeedSync == weakSync.lock()) self->m_legacyFeedSync.reset();
  });
  std::shared_ptr<EDLegacyRemoteSync> previous;
  {
    std::lock_guard lock(m_legacyFeedSyncMutex);
    previous = std::exchange(m_legacyFeedSync, sync);
  }
  if (previous) previous->cancel();
  m_syncQueue->addOperation(sync);
}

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

struct EDCourseLibrary::ProfileDelegate {};

void EDCourseLibrary::syncWithMediaLibrary() {}
void EDCourseLibrary::scheduleMediaLibrarySyncAfterTime(double) {}
void EDCourseLibrary::syncServerCourseListSignInIfNeeded(bool) {}
void EDCourseLibrary::syncServerSubscribedCourses() {}
void EDCourseLibrary::processPendingPings() {}
void EDCourseLibrary::sendLastAccessedPingForCourseID(const QString &, const QString &) {}
void EDCourseLibrary::refreshActiveStudentProfile() {}
void EDCourseLibrary::profileGetRequestDidFinish(const std::shared_ptr<EDStudentProfileGetRequest> &,
                                                 const std::shared_ptr<EDStudentProfileResponse> &,
                                                 const NSErrorPtr &) {}

std::shared_ptr<EDMediaLibrarySync> EDCourseLibrary::queuedMediaLibrarySync() const {
  std::lock_guard lock(m_singleInstanceMutex);
  return m_mediaLibrarySync;
}
void EDCourseLibrary::setQueuedMediaLibrarySync(std::shared_ptr<EDMediaLibrarySync> sync) {
  std::lock_guard lock(m_singleInstanceMutex);
  m_mediaLibrarySync = std::move(sync);
}
std::shared_ptr<EDLegacyRemoteSync> EDCourseLibrary::queuedLegacyRemoteSync() {
  std::lock_guard lock(m_legacyFeedSyncMutex);
  return m_legacyFeedSync;
}
void EDCourseLibrary::setQueuedLegacyRemoteSync(std::shared_ptr<EDLegacyRemoteSync> sync) {
  std::lock_guard lock(m_legacyFeedSyncMutex);
  m_legacyFeedSync = std::move(sync);
}
std::shared_ptr<EDBooksPListCoursesSync> EDCourseLibrary::queuedBooksLibrarySync() {
  std::lock_guard lock(m_booksSyncMutex);
  return m_booksSync;
}
void EDCourseLibrary::setQueuedBooksLibrarySync(std::shared_ptr<EDBooksPListCoursesSync> sync) {
  std::lock_guard lock(m_booksSyncMutex);
  m_booksSync = std::move(sync);
}
std::shared_ptr<EDServerCoursesSync> EDCourseLibrary::queuedServerCoursesSync() const {
  std::lock_guard lock(m_singleInstanceMutex);
  return m_serverCoursesSync;
}
void EDCourseLibrary::setQueuedServerCoursesSync(std::shared_ptr<EDServerCoursesSync> sync) {
  std::lock_guard lock(m_singleInstanceMutex);
  m_serverCoursesSync = std::move(sync);
}
std::shared_ptr<EDServerSubscribedCourseSync> EDCourseLibrary::serverSubscribedCourseSyncInstance() const {
  std::lock_guard lock(m_singleInstanceMutex);
  return m_serverSubscribedCourseSync;
}
void EDCourseLibrary::setServerSubscribedCourseSyncInstance(std::shared_ptr<EDServerSubscribedCourseSync> sync) {
  std::lock_guard lock(m_singleInstanceMutex);
  m_serverSubscribedCourseSync = std::move(sync);
}
std::shared_ptr<EDCourseAccessPingPersister> EDCourseLibrary::courseAccessPingPersister() {
  std::lock_guard lock(m_singleInstanceMutex);
  return m_courseAccessPingPersister;
}
void EDCourseLibrary::setCourseAccessPingPersister(std::shared_ptr<EDCourseAccessPingPersister> persister) {
  std::lock_guard lock(m_singleInstanceMutex);
  m_courseAccessPingPersister = std::move(persister);
}
std::shared_ptr<EDStudentProfileGetRequest> EDCourseLibrary::studentProfileGetRequest() const {
  std::lock_guard lock(m_singleInstanceMutex);
  return m_studentProfileGetRequest;
}
void EDCourseLibrary::setStudentProfileGetRequest(std::shared_ptr<EDStudentProfileGetRequest> request) {
  std::lock_guard lock(m_singleInstanceMutex);
  m_studentProfileGetRequest = std::move(request);
}

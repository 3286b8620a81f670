#include "Library/EDCourseLibrary.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseAccessPingPersister.h"
#include "Model/EDStudent.h"
#include "Network/EDStudentProfileGetRequest.h"
#include "Network/Reachability+EDAdditions.h"
#include "Sync/EDBooksPListCoursesSync.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDLegacyRemoteSync.h"
#include "Sync/EDMediaLibrarySync.h"
#include "Sync/EDServerCoursesSync.h"
#include "Sync/EDServerSubscribedCourseSync.h"

#include <mutex>

namespace {

const QString kSyncWithMediaLibrarySelector = QStringLiteral("syncWithMediaLibrary");

// The single-instance pattern: the new sync cancels the one stored before it and takes its place;
// its end clears the field only while the field still holds it, so a cancelled older sync ending
// late leaves the newer one to be cancelled by the next request. `afterEnd` follows a sync that
// was not cancelled. The mutex and field belong to the library, kept alive by the completion.
template <class Sync>
void queueSingleInstance(const std::shared_ptr<EDCourseLibrary> &library, std::mutex &mutex,
                         std::shared_ptr<Sync> &field, const std::shared_ptr<Sync> &sync,
                         const NSOperationQueuePtr &queue, std::function<void(EDCourseLibrary &)> afterEnd = {}) {
  std::weak_ptr<EDCourseLibrary> weakLibrary = library;
  std::weak_ptr<Sync> weakSync = sync;
  sync->setCompletionBlock([weakLibrary, weakSync, &mutex, &field, afterEnd] {
    const auto owner = weakLibrary.lock();
    const auto ended = weakSync.lock();
    if (!owner || !ended) return;
    {
      std::lock_guard lock(mutex);
      if (field == ended) field.reset();
    }
    if (afterEnd && !ended->isCancelled()) afterEnd(*owner);
  });
  std::shared_ptr<Sync> previous;
  {
    std::lock_guard lock(mutex);
    previous = std::exchange(field, sync);
  }
  if (previous) previous->cancel();
  queue->addOperation(sync);
}

void refreshLegacyCourseFeeds(EDCourseLibrary &library) { library.syncWithLegacyCourseFeeds(); }

} // namespace

// The profile request reports here; the library itself is no delegate.
struct EDCourseLibrary::ProfileDelegate : EDStudentProfileGetRequestDelegate {
  explicit ProfileDelegate(std::weak_ptr<EDCourseLibrary> owner) : library(std::move(owner)) {}
  void profileGetRequestDidFinish(const std::shared_ptr<EDStudentProfileGetRequest> &request,
                                  const EDStudentProfileResponsePtr &result, const NSErrorPtr &error) override {
    if (const auto owner = library.lock()) owner->profileGetRequestDidFinish(request, result, error);
  }
  std::weak_ptr<EDCourseLibrary> library;
};

void EDCourseLibrary::syncWithMediaLibrary() {
  NSRunLoop::cancelPreviousPerformRequestsWithTarget(this, kSyncWithMediaLibrarySelector);
  queueSingleInstance(shared_from_this(), m_singleInstanceMutex, m_mediaLibrarySync,
                      std::make_shared<EDMediaLibrarySync>(), m_syncQueue, refreshLegacyCourseFeeds);
}

void EDCourseLibrary::scheduleMediaLibrarySyncAfterTime(double seconds) {
  NSRunLoop::cancelPreviousPerformRequestsWithTarget(this, kSyncWithMediaLibrarySelector);
  std::weak_ptr<EDCourseLibrary> weakSelf = weak_from_this();
  NSRunLoop::performSelectorAfterDelay(
      this, kSyncWithMediaLibrarySelector,
      [weakSelf] {
        if (const auto self = weakSelf.lock()) self->syncWithMediaLibrary();
      },
      seconds);
}

void EDCourseLibrary::syncWithBooksLibrary() {
  auto sync = std::make_shared<EDBooksPListCoursesSync>();
  std::weak_ptr<EDCourseLibrary> weakSelf = weak_from_this();
  sync->setSubscriber([weakSelf](const QString &feedURL) {
    if (const auto self = weakSelf.lock()) self->subscribeCourseWithFeedURL(NSURL::URLWithString(feedURL));
  });
  queueSingleInstance(shared_from_this(), m_singleInstanceMutex, m_booksSync, sync, m_syncQueue,
                      refreshLegacyCourseFeeds);
}

void EDCourseLibrary::syncWithLegacyCourseFeeds(bool ignoreLastUpdateTime, NSInteger priority) {
  if (auto reachability = ED::sharedReachability();
      reachability && reachability->currentReachabilityStatus() == NotReachable)
    return;
  auto sync = std::make_shared<EDLegacyRemoteSync>();
  sync->setIgnoreLastUpdateTime(ignoreLastUpdateTime);
  sync->setQueuePriority(priority);
  queueSingleInstance(shared_from_this(), m_singleInstanceMutex, m_legacyFeedSync, sync, m_syncQueue);
}

void EDCourseLibrary::syncServerCourseListSignInIfNeeded(bool signInIfNeeded) {
  auto sync = std::make_shared<EDServerCoursesSync>();
  sync->setShouldProcessAuth(signInIfNeeded);
  queueSingleInstance(shared_from_this(), m_singleInstanceMutex, m_serverCoursesSync, sync, m_serverCoursesSyncQueue);
}

void EDCourseLibrary::syncServerSubscribedCourses() {
  const auto hooks = services();
  if (!serviceHookAvailable(bool(hooks.pushDeviceToken), "pushDeviceToken") || hooks.pushDeviceToken().isEmpty())
    return;
  queueSingleInstance(shared_from_this(), m_singleInstanceMutex, m_serverSubscribedCourseSync,
                      std::make_shared<EDServerSubscribedCourseSync>(), m_serverCourseListSyncQueue);
}

void EDCourseLibrary::processPendingPings() { courseAccessPingPersister()->attemptToSendPendingPings(); }

void EDCourseLibrary::sendLastAccessedPingForCourseID(const QString &courseID, const QString &hostname) {
  courseAccessPingPersister()->sendPingWithCourseID(courseID, hostname);
}

void EDCourseLibrary::refreshActiveStudentProfile() {
  auto request = std::make_shared<EDStudentProfileGetRequest>();
  {
    std::lock_guard lock(m_singleInstanceMutex);
    if (m_studentProfileGetRequest) return;
    if (!m_profileDelegate) m_profileDelegate = std::make_shared<ProfileDelegate>(weak_from_this());
    request->setDelegate(m_profileDelegate);
    m_studentProfileGetRequest = request;
  }
  request->send();
}

namespace {

// Writes the answer into the student's row in a context of its own, merged into the main context.
void upsertStudentProfile(const std::shared_ptr<EDCourseLibrary> &library, const EDStudentProfileResponse &profile) {
  auto context = library->libraryDb()->newManagedObjectContext();
  if (!context) return;
  context->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
  auto rows = ED::fetchRows<EDStudent>(
      context, EDStudent::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("personID == %@"), profile.personID()), 1);
  std::shared_ptr<EDStudent> student = rows.empty() ? nullptr : rows.front();
  if (!student) {
    student = NSEntityDescription::insertNewObjectForEntityForName<EDStudent>(EDStudent::entityName, context);
    student->setPersonID(profile.personID());
  }
  const auto put = [](const QString &stored, const QString &answered, auto set) {
    if (stored != answered) set(answered);
  };
  put(student->firstName(), profile.firstName(), [&](const QString &v) { student->setFirstName(v); });
  put(student->lastName(), profile.lastName(), [&](const QString &v) { student->setLastName(v); });
  put(student->email(), profile.emailAddress(), [&](const QString &v) { student->setEmail(v); });
  put(student->zelvarID(), profile.zelvarID(), [&](const QString &v) { student->setZelvarID(v); });
  put(student->salutation(), profile.salutation(), [&](const QString &v) { student->setSalutation(v); });
  if (!profile.avatarURL().isNil()) {
    const QString avatar = profile.avatarURL().absoluteString();
    if (avatar != student->avatarURL()) {
      // A failed download keeps the picture and the address it came from.
      const auto data = EDSyncOperation::synchronousDataWithURL(profile.avatarURL());
      if (data && !data->isEmpty()) {
        student->setAvatarImage(*data);
        student->setAvatarURL(avatar);
      }
    }
  } else {
    if (!student->avatarImage().isNull()) student->setAvatarImage(QByteArray());
    if (!student->avatarURL().isNull()) student->setAvatarURL(QString());
  }
  const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      NSManagedObjectContextDidSaveNotification, NSNotificationObject(context), NSNotificationDelivery(),
      [library](const NSNotification &saved) { library->mergeChangesFromContextDidSaveNotification(saved); });
  if (context->hasChanges()) {
    NSErrorPtr error;
    if (!context->save(&error)) QV::logRecursively(error);
  }
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

} // namespace

void EDCourseLibrary::profileGetRequestDidFinish(const std::shared_ptr<EDStudentProfileGetRequest> &request,
                                                 const std::shared_ptr<EDStudentProfileResponse> &result,
                                                 const NSErrorPtr &error) {
  {
    std::lock_guard lock(m_singleInstanceMutex);
    if (!request || request != m_studentProfileGetRequest) return;
    m_studentProfileGetRequest.reset();
  }
  const auto post = [](const std::shared_ptr<EDCourseLibrary> &library) {
    NSNotificationCenter::defaultCenter()->postNotificationName(kEDCurrentStudentProfileDidUpdateNotification,
                                                                NSNotificationObject(library));
  };
  if (error || !result) return post(shared_from_this());
  std::weak_ptr<EDCourseLibrary> weakSelf = weak_from_this();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weakSelf, result, post] {
    const auto self = weakSelf.lock();
    if (!self) return;
    upsertStudentProfile(self, *result);
    post(self);
  });
}
std::shared_ptr<EDMediaLibrarySync> EDCourseLibrary::queuedMediaLibrarySync() const {
  std::lock_guard lock(m_singleInstanceMutex);
  return m_mediaLibrarySync;
}
void EDCourseLibrary::setQueuedMediaLibrarySync(std::shared_ptr<EDMediaLibrarySync> sync) {
  std::lock_guard lock(m_singleInstanceMutex);
  m_mediaLibrarySync = std::move(sync);
}
std::shared_ptr<EDLegacyRemoteSync> EDCourseLibrary::queuedLegacyRemoteSync() const {
  std::lock_guard lock(m_singleInstanceMutex);
  return m_legacyFeedSync;
}
void EDCourseLibrary::setQueuedLegacyRemoteSync(std::shared_ptr<EDLegacyRemoteSync> sync) {
  std::lock_guard lock(m_singleInstanceMutex);
  m_legacyFeedSync = std::move(sync);
}
std::shared_ptr<EDBooksPListCoursesSync> EDCourseLibrary::queuedBooksLibrarySync() const {
  std::lock_guard lock(m_singleInstanceMutex);
  return m_booksSync;
}
void EDCourseLibrary::setQueuedBooksLibrarySync(std::shared_ptr<EDBooksPListCoursesSync> sync) {
  std::lock_guard lock(m_singleInstanceMutex);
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
  if (!m_courseAccessPingPersister) m_courseAccessPingPersister = EDCourseAccessPingPersister::create();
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

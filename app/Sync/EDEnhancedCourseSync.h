#pragma once
// Brings one enhanced course from the course directory into the course store: picks the shelf or
// the difference payload, asks for it with a store-authenticated request, waits in the sync frame,
// resolves the course row and hands the payload to the merge of its type; then the follow-up
// steps (plain-text backfill, live refresh time, automatic downloads, the delegate, progress).

#include "CoreData/NSManagedObjectID.h"
#include "Network/EDCUPRequest.h"
#include "Sync/EDSyncOperation.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class EDEnhancedCourse;
class EDEnhancedCourseSync;
class EDMaterial;
class EDTopic;
using EDEnhancedCourseSyncPtr = std::shared_ptr<EDEnhancedCourseSync>;

inline const QString kEDLastLiveCourseRefreshTimeKey = QStringLiteral("kEDLastLiveCourseRefreshTimeKey");
inline const QString kEDLastLiveCourseRefreshTimeDidChange = QStringLiteral("kEDLastLiveCourseRefreshTimeDidChange");

// Both optional: the bodies do what the sync does when a delegate does not answer (nothing).
class EDEnhancedCourseSyncDelegate {
public:
  virtual ~EDEnhancedCourseSyncDelegate() = default;
  // On the operation's thread, after a run that merged its payload.
  virtual void enhancedCourseSyncDidSucceed(const EDEnhancedCourseSyncPtr &sync) { (void)sync; }
  // enhancedCourseSync:didFailWithError:, on the thread of the request's answer.
  virtual void didFailWithError(const EDEnhancedCourseSyncPtr &sync, const NSErrorPtr &error) {
    (void)sync, (void)error;
  }
};

class EDEnhancedCourseSync : public EDSyncOperation, public EDCUPRequestDelegate {
public:
  // Shows an alert (title, message, one button) on the main thread; the shell installs it.
  using AlertPresenter = std::function<void(const QString &title, const QString &message, const QString &button)>;
  // Starts the automatic download of a saved material; the downloader installs it.
  using AutoDownloadHandler = std::function<void(const NSManagedObjectIDPtr &materialID)>;
  static void setAlertPresenter(AlertPresenter presenter);
  static void setAutoDownloadHandler(AutoDownloadHandler handler);
  // The installed handler (empty when none); the legacy feed sync hands its episodes to it too.
  static AutoDownloadHandler autoDownloadHandler();

  explicit EDEnhancedCourseSync(const QString &courseID);
  explicit EDEnhancedCourseSync(const NSURL &courseURL);
  // Re-creates a parked sync (setupDictionary), its queue priority included.
  static EDEnhancedCourseSyncPtr initWithSetupDictionary(const QVariantMap &setup);
  ~EDEnhancedCourseSync() override;

  std::shared_ptr<EDEnhancedCourseSync> sharedSelf() {
    return std::static_pointer_cast<EDEnhancedCourseSync>(shared_from_this());
  }

  // "courseURL", "courseID" (when set), "coursePendingApproval", "failOnNeedAuth",
  // "pushTriggered", "shouldSubscribeToNewCourse", "showDialogs", "priority".
  QVariantMap setupDictionary() const;
  QString description() const;

  const QString &courseID() const { return m_courseID; }
  void setCourseID(const QString &courseID) { m_courseID = courseID; }
  const NSURL &courseURL() const { return m_courseURL; }
  void setCourseURL(const NSURL &url) { m_courseURL = url; }
  // The course row in the private context; null until resolved.
  const std::shared_ptr<EDEnhancedCourse> &course() const { return m_course; }
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &course) { m_course = course; }
  // The raw answer until it has been parsed.
  std::optional<QByteArray> courseData() const {
    std::lock_guard lock(m_resultMutex);
    return m_courseData;
  }
  bool isDownloadingCourse() const { return m_downloadingCourse.load(); }

  // The materials this run inserted (the material merge adds them).
  std::vector<std::shared_ptr<EDMaterial>> &newlyAddedMaterials() { return m_newlyAddedMaterials; }
  const std::vector<std::shared_ptr<EDMaterial>> &newlyAddedMaterials() const { return m_newlyAddedMaterials; }

  // The owner may drop itself as delegate while the sync runs on its queue.
  std::weak_ptr<EDEnhancedCourseSyncDelegate> delegate() const {
    std::lock_guard lock(m_delegateMutex);
    return m_delegate;
  }
  void setDelegate(std::weak_ptr<EDEnhancedCourseSyncDelegate> delegate) {
    std::lock_guard lock(m_delegateMutex);
    m_delegate = std::move(delegate);
  }

  // The course's announcements topic, once the course record merge found or made it.
  const std::shared_ptr<EDTopic> &announcementsTopic() const { return m_announcementsTopic; }
  void setAnnouncementsTopic(const std::shared_ptr<EDTopic> &topic) { m_announcementsTopic = topic; }

  bool shouldSubscribeToNewCourse() const { return m_shouldSubscribeToNewCourse; }
  void setShouldSubscribeToNewCourse(bool v) { m_shouldSubscribeToNewCourse = v; }
  bool coursePendingApproval() const { return m_coursePendingApproval; }
  void setCoursePendingApproval(bool v) { m_coursePendingApproval = v; }
  bool failOnNeedAuth() const { return m_failOnNeedAuth; }
  void setFailOnNeedAuth(bool v) { m_failOnNeedAuth = v; }
  bool pushTriggered() const { return m_pushTriggered; }
  void setPushTriggered(bool v) { m_pushTriggered = v; }
  bool showDialogs() const { return m_showDialogs; }
  void setShowDialogs(bool v) { m_showDialogs = v; }
  bool syncedShelfPayloadOnly() const { return m_syncedShelfPayloadOnly; }
  void setSyncedShelfPayloadOnly(bool v) { m_syncedShelfPayloadOnly = v; }
  bool syncSuccess() const { return m_syncSuccess; }
  void setSyncSuccess(bool v) { m_syncSuccess = v; }
  bool addedNewCourse() const { return m_addedNewCourse; }
  void setAddedNewCourse(bool v) { m_addedNewCourse = v; }
  bool courseBecameUnhidden() const { return m_courseBecameUnhidden; }
  void setCourseBecameUnhidden(bool v) { m_courseBecameUnhidden = v; }
  bool enrolling() const { return m_enrolling; }
  void setEnrolling(bool v) { m_enrolling = v; }
  bool courseUpdating() const { return m_courseUpdating; }
  void setCourseUpdating(bool v) { m_courseUpdating = v; }
  bool addedCourseInstructor() const { return m_addedCourseInstructor; }
  void setAddedCourseInstructor(bool v) { m_addedCourseInstructor = v; }
  bool currentUserTeachesCourse() const { return m_currentUserTeachesCourse; }
  void setCurrentUserTeachesCourse(bool v) { m_currentUserTeachesCourse = v; }
  // Why the merge refused the payload (the run was cancelled); nil otherwise.
  const NSErrorPtr &mergeError() const { return m_mergeError; }

  // The run.
  void main() override;

  // The request of the payload this run needs; nil without a course URL.
  EDCUPRequestPtr createCourseRequest();
  EDCUPRequestPtr createCourseRequestWithCourse(const std::shared_ptr<EDEnhancedCourse> &course);
  EDCUPRequestPtr createCourseRequestWithCourseURL(const NSURL &courseURL);
  // Sends, waits, parses and merges.
  void syncCourseWithRequest(const EDCUPRequestPtr &request);

  // request:didFinishWithData:error:, on the store thread: keeps the body or tells the delegate,
  // then clears the wait marker.
  void didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                         const NSErrorPtr &error) override;

  std::shared_ptr<EDEnhancedCourse> fetchCourseWithID(const QString &courseID);
  void relateStudentToCourseIfNeeded(const std::shared_ptr<EDEnhancedCourse> &course);
  // The dispatch by the payload's "type": "v" the difference merge, "s" the shelf merge (either
  // case), anything else nothing.
  void syncParsedDataToCourse(const QVariantMap &payload, const std::shared_ptr<EDEnhancedCourse> &course);

  // After the merge.
  void displayInstructorUpdatedAlertIfNeeded();
  static QString constructInstructorListForCourse(const std::shared_ptr<EDEnhancedCourse> &course);
  void backfillInfoPagePlainText(const std::shared_ptr<EDEnhancedCourse> &course);
  void processAutoDownloadOfMaterials(const std::vector<std::shared_ptr<EDMaterial>> &materials,
                                      const std::shared_ptr<EDEnhancedCourse> &course);

  // Saves go straight into the course library's main context on the main thread, waiting.
  void managedObjectContextDidSave(const NSNotification &notification) override;

private:
  void run();
  void finishRun();
  // Parses the answer and merges it into the resolved course row.
  void mergeCourseData();
  // Cancellation or the time-out ended the wait: the answer, if it still comes, is dropped.
  void abandonRequest();

  QString m_courseID;
  NSURL m_courseURL;
  std::shared_ptr<EDEnhancedCourse> m_course;
  std::optional<QByteArray> m_courseData;
  mutable std::mutex m_resultMutex; // m_courseData, m_request and the marker's transitions
  std::atomic<bool> m_downloadingCourse{false};
  EDCUPRequestPtr m_request;
  NSErrorPtr m_mergeError;
  bool m_refreshRequested = false;
  // The difference was asked for without a version: the answer is the whole course.
  bool m_requestedWholeCourse = false;
  std::vector<std::shared_ptr<EDMaterial>> m_newlyAddedMaterials;
  mutable std::mutex m_delegateMutex;
  std::weak_ptr<EDEnhancedCourseSyncDelegate> m_delegate;
  std::shared_ptr<EDTopic> m_announcementsTopic;
  bool m_shouldSubscribeToNewCourse = true;
  bool m_coursePendingApproval = false;
  bool m_failOnNeedAuth = false;
  bool m_pushTriggered = false;
  bool m_showDialogs = false;
  bool m_syncedShelfPayloadOnly = false;
  bool m_syncSuccess = false;
  bool m_addedNewCourse = false;
  bool m_courseBecameUnhidden = false;
  bool m_enrolling = false;
  bool m_courseUpdating = false;
  bool m_addedCourseInstructor = false;
  bool m_currentUserTeachesCourse = false;
};

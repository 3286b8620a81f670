#include "Sync/EDEnhancedCourseSync.h"

#include "Categories/NSData+QVAdditions.h"
#include "Controllers/Notebook/EDCalendarUtil.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSPredicate.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/NSURLError.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDProgressTracker.h"
#include "Library/EDUtil.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDMaterial.h"
#include "Model/EDStudent.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"
#include "Shell/Categories/NSString+EDAdditions.h"
#include "Sync/EDEnhancedCourseSync+Merge.h"
#include "Text/QVHTMLStripper.h"
#include "UIKit/UIAlertView.h"

#include <mutex>

namespace {

constexpr char kEnhancedSyncMethodName[] = "-[EDEnhancedCourseSync syncCourseWithRequest:]";
const QString kCourseProgressDomain = QStringLiteral("course");
constexpr quint32 kPlainTextBodiesFilledFlag = 0x04;

std::mutex gHooksMutex;
EDEnhancedCourseSync::AlertPresenter gAlertPresenter;
EDEnhancedCourseSync::AutoDownloadHandler gAutoDownloadHandler;

EDEnhancedCourseSync::AlertPresenter alertPresenter() {
  std::lock_guard lock(gHooksMutex);
  return gAlertPresenter;
}

// Alerts go to the main queue with plain texts.
void presentAlert(const QString &title, const QString &message, const QString &button) {
  dispatch_async(dispatch_get_main_queue(), [title, message, button] {
    if (auto presenter = alertPresenter()) {
      presenter(title, message, button);
      return;
    }
    auto alert = std::make_shared<UIAlertView>(title, message, std::weak_ptr<UIAlertViewDelegate>(), button);
    alert->show();
  });
}

bool boolValue(const QVariantMap &map, const QString &key) { return map.value(key).toBool(); }

} // namespace

EDEnhancedCourseSync::EDEnhancedCourseSync(const QString &courseID) : m_courseID(courseID) {}

EDEnhancedCourseSync::EDEnhancedCourseSync(const NSURL &courseURL) : m_courseURL(courseURL) {}

EDEnhancedCourseSync::~EDEnhancedCourseSync() = default;

EDEnhancedCourseSyncPtr EDEnhancedCourseSync::initWithSetupDictionary(const QVariantMap &setup) {
  auto sync = std::make_shared<EDEnhancedCourseSync>(setup.value(QStringLiteral("courseID")).toString());
  const QVariant url = setup.value(QStringLiteral("courseURL"));
  if (url.userType() == qMetaTypeId<NSURL>())
    sync->setCourseURL(url.value<NSURL>());
  else if (!url.toString().isEmpty())
    sync->setCourseURL(NSURL::URLWithString(url.toString()));
  sync->setCoursePendingApproval(boolValue(setup, QStringLiteral("coursePendingApproval")));
  sync->setFailOnNeedAuth(boolValue(setup, QStringLiteral("failOnNeedAuth")));
  sync->setPushTriggered(boolValue(setup, QStringLiteral("pushTriggered")));
  sync->setShouldSubscribeToNewCourse(boolValue(setup, QStringLiteral("shouldSubscribeToNewCourse")));
  sync->setShowDialogs(boolValue(setup, QStringLiteral("showDialogs")));
  sync->setQueuePriority(setup.value(QStringLiteral("priority")).toLongLong());
  return sync;
}

QVariantMap EDEnhancedCourseSync::setupDictionary() const {
  QVariantMap setup;
  if (!m_courseURL.isNil()) setup.insert(QStringLiteral("courseURL"), QVariant::fromValue(m_courseURL));
  if (!m_courseID.isNull()) setup.insert(QStringLiteral("courseID"), m_courseID);
  setup.insert(QStringLiteral("coursePendingApproval"), m_coursePendingApproval);
  setup.insert(QStringLiteral("failOnNeedAuth"), m_failOnNeedAuth);
  setup.insert(QStringLiteral("pushTriggered"), m_pushTriggered);
  setup.insert(QStringLiteral("shouldSubscribeToNewCourse"), m_shouldSubscribeToNewCourse);
  setup.insert(QStringLiteral("showDialogs"), m_showDialogs);
  setup.insert(QStringLiteral("priority"), qlonglong(queuePriority()));
  return setup;
}

QString EDEnhancedCourseSync::description() const {
  const auto delegate = this->delegate().lock();
  QString delegateClass = QStringLiteral("(null)");
  if (delegate) {
    const auto &object = *delegate; // typeid of a plain reference: no call inside its operand
    delegateClass = QString::fromLatin1(typeid(object).name());
  }
  const QString base = QStringLiteral("<EDEnhancedCourseSync: %1>").arg(quintptr(this), 0, 16);
  return QStringLiteral("%1\n  Delegate: %2\n  CourseID: %3\n  CourseURL: %4\n  Executing: %5 ShelfSynced: %6 "
                        "PushTriggered: %7 ShouldSubscribeToNewCourse: %8")
      .arg(base, delegateClass, m_courseID.isNull() ? QStringLiteral("(null)") : m_courseID,
           m_courseURL.isNil() ? QStringLiteral("(null)") : m_courseURL.absoluteString())
      .arg(int(isExecuting()))
      .arg(int(m_syncedShelfPayloadOnly))
      .arg(int(m_pushTriggered))
      .arg(int(m_shouldSubscribeToNewCourse));
}

void EDEnhancedCourseSync::setAlertPresenter(AlertPresenter presenter) {
  std::lock_guard lock(gHooksMutex);
  gAlertPresenter = std::move(presenter);
}

void EDEnhancedCourseSync::setAutoDownloadHandler(AutoDownloadHandler handler) {
  std::lock_guard lock(gHooksMutex);
  gAutoDownloadHandler = std::move(handler);
}

EDEnhancedCourseSync::AutoDownloadHandler EDEnhancedCourseSync::autoDownloadHandler() {
  std::lock_guard lock(gHooksMutex);
  return gAutoDownloadHandler;
}

void EDEnhancedCourseSync::main() {
  scheduleDummyTimer();
  if (createPrivateContext()) run();
  finishRun();
}

void EDEnhancedCourseSync::run() {
  if (!m_courseID.isNull()) {
    m_course = fetchCourseWithID(m_courseID);
    if (m_course && !m_course->versionSynced().isEmpty()) m_courseUpdating = true;
    if (!m_course || !m_course->subscribed()) return;
  } else if (!m_courseURL.isNil()) {
    m_enrolling = true;
  }
  if (m_course && m_course->enrollState() == -1) return;

  auto request = createCourseRequest();
  if (!request || isCancelled()) return;

  m_newlyAddedMaterials.clear();
  syncCourseWithRequest(request);

  if (m_course) {
    m_courseID = m_course->courseID();
    m_coursePendingApproval = m_course->enrollState() == 1;
  }

  // The live refresh time is kept whether or not the request succeeded.
  if (!m_syncedShelfPayloadOnly && m_course && m_course->inSession()) {
    NSUserDefaults::standardUserDefaults()->setObject(QVariant::fromValue(NSDate::date()),
                                                      kEDLastLiveCourseRefreshTimeKey);
    NSNotificationCenter::defaultCenter()->postNotificationName(kEDLastLiveCourseRefreshTimeDidChange,
                                                                NSNotificationObject(this));
  }
  if (!isCancelled() && !m_syncedShelfPayloadOnly) processAutoDownloadOfMaterials(m_newlyAddedMaterials, m_course);
  if (!isCancelled() && m_syncSuccess)
    if (auto delegate = this->delegate().lock()) delegate->enhancedCourseSyncDidSucceed(sharedSelf());
}

void EDEnhancedCourseSync::finishRun() {
  invalidateDummyTimer();
  // A shelf-only sync of an enrolled course is followed by a full one: its progress stays open.
  const bool fullSyncFollows =
      m_syncedShelfPayloadOnly && m_course && m_course->enrollState() == 0 && !m_courseID.isEmpty();
  if (!m_courseID.isEmpty())
    EDProgressTracker::defaultProgressTracker()->setDomain(kCourseProgressDomain, m_courseID,
                                                           fullSyncFollows ? 0.0f : 1.0f);
  // The rows belong to this thread's context: neither outlives the run.
  m_announcementsTopic.reset();
  m_newlyAddedMaterials.clear();
  m_course.reset();
  releasePrivateContext();
}

EDCUPRequestPtr EDEnhancedCourseSync::createCourseRequest() {
  if (m_course) return createCourseRequestWithCourse(m_course);
  if (!m_courseURL.isNil()) return createCourseRequestWithCourseURL(m_courseURL);
  return nullptr;
}

EDCUPRequestPtr EDEnhancedCourseSync::createCourseRequestWithCourse(const std::shared_ptr<EDEnhancedCourse> &course) {
  if (!course || course->courseURL().isEmpty()) return nullptr;
  m_syncedShelfPayloadOnly = !course->shelfSynced() || course->enrollState() == 1;
  const QString payloadType = m_syncedShelfPayloadOnly ? QStringLiteral("s") : QStringLiteral("v");
  QVariantMap options{{QStringLiteral("payloadType"), payloadType}, {QStringLiteral("pushTriggered"), m_pushTriggered}};
  if (!course->hasNativeInfoPageData() && payloadType == QLatin1String("v"))
    options.insert(QStringLiteral("forceReload"), QVariantList{QStringLiteral("pages")});
  const QString version = course->versionSynced();
  m_requestedWholeCourse = !m_syncedShelfPayloadOnly && version.isEmpty();
  return EDCUPRequest::requestForCourseWithURL(NSURL::URLWithString(course->courseURL()),
                                               version.isEmpty() ? QString() : version, options);
}

EDCUPRequestPtr EDEnhancedCourseSync::createCourseRequestWithCourseURL(const NSURL &courseURL) {
  m_syncedShelfPayloadOnly = true;
  m_requestedWholeCourse = false;
  return EDCUPRequest::requestForCourseWithURL(
      courseURL, QString(),
      {{QStringLiteral("payloadType"), QStringLiteral("s")}, {QStringLiteral("pushTriggered"), m_pushTriggered}});
}

void EDEnhancedCourseSync::syncCourseWithRequest(const EDCUPRequestPtr &request) {
  if (!request) return;
  bool sent = false;
  if (!isCancelled()) {
    request->setDelegate(std::static_pointer_cast<EDCUPRequestDelegate>(sharedSelf()));
    request->setShouldProcessAuthResponse(!m_failOnNeedAuth);
    {
      std::lock_guard lock(m_resultMutex);
      m_request = request;
      m_downloadingCourse = true;
    }
    sent = request->send();
    if (!sent) {
      std::lock_guard lock(m_resultMutex);
      m_request.reset();
      m_downloadingCourse = false;
    } else if (!waitWhile([this] { return m_downloadingCourse.load(); }, kEnhancedSyncMethodName)) {
      abandonRequest();
    }
  }
  if (isCancelled()) return;

  if (sent) mergeCourseData();

  if (isCancelled()) return;
  // The counts disagreed: once this run's changes are stored, the course is fetched again whole.
  if (saveContextIfNeeded() && m_refreshRequested && m_course)
    EDCourseLibrary::sharedInstance()->refreshEnhancedCourseWithID(m_course->courseID());
  if (m_course) backfillInfoPagePlainText(m_course);
}

void EDEnhancedCourseSync::abandonRequest() {
  EDCUPRequestPtr request;
  {
    std::lock_guard lock(m_resultMutex);
    // Not waiting any more, or the answer is being delivered right now: nothing to abandon.
    if (!m_downloadingCourse || !m_request) return;
    request = std::move(m_request);
    m_request.reset();
    m_downloadingCourse = false;
  }
  // An answer that still comes finds the slot empty and is dropped.
  if (request->connection()) request->connection()->cancel();
  if (isCancelled()) return;
  // The wait ran out: the request failed.
  if (auto delegate = this->delegate().lock())
    delegate->didFailWithError(sharedSelf(), NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorTimedOut));
}

void EDEnhancedCourseSync::mergeCourseData() {
  std::optional<QByteArray> data;
  {
    std::lock_guard lock(m_resultMutex);
    data = std::move(m_courseData);
    m_courseData.reset();
  }
  if (!data) return;
  NSErrorPtr parseError;
  const QVariant parsed = NSJSONSerialization::JSONObjectWithData(*data, NSJSONReadingAllowFragments, &parseError);
  if (parseError || isCancelled() || parsed.typeId() != QMetaType::QVariantMap) return;
  const QVariantMap payload = parsed.toMap();
  if (payload.isEmpty()) return;

  if (!m_course) {
    const QVariantMap record = EDUtil::valueOrNilForKey(QStringLiteral("course"), payload).toMap();
    const QString externalID = EDUtil::valueOrNilForKey(QStringLiteral("externalId"), record).toString();
    if (!externalID.isEmpty()) m_course = fetchCourseWithID(externalID);
  }
  if (m_course && m_course->hidden() == 2 && m_enrolling) {
    moc()->deleteObject(m_course);
    m_course.reset();
  }

  if (!m_course) {
    m_course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc());
    if (!m_courseURL.isNil()) m_course->setCourseURL(m_courseURL.absoluteString());
    m_addedNewCourse = true;
    if (m_coursePendingApproval) m_course->setEnrollState(1);
  } else if (m_enrolling && m_course->hidden() == 0 && m_course->isEnrolled()) {
    // Already in the library: tell the user once, merge nothing.
    m_syncedShelfPayloadOnly = false;
    if (m_showDialogs) {
      const QString courseID = m_course->courseID();
      const QString message =
          NSStringWithFormat(NSLocalizedString(QStringLiteral("Dup Enroll Body")), m_course->longName());
      dispatch_async(dispatch_get_main_queue(), [courseID] {
        EDProgressTracker::defaultProgressTracker()->setDomain(kCourseProgressDomain, courseID, 1.0f);
      });
      presentAlert(QString(), message, NSLocalizedString(QStringLiteral("Dup Enroll OK")));
    }
    return;
  }

  if (m_course->hidden() != 0) {
    m_course->setHidden(0);
    m_courseBecameUnhidden = true;
  }
  if (!m_course->shelfSynced()) m_course->setShelfSynced(true);
  if (m_addedNewCourse) m_course->setSubscribed(m_shouldSubscribeToNewCourse);
  relateStudentToCourseIfNeeded(m_course);
  syncParsedDataToCourse(payload, m_course);

  // Calendar preference of a course that joined the shelf in this run.
  if ((m_addedNewCourse || m_courseBecameUnhidden) && EDCalendarUtil::calendarFeatureSupportedForCourse(m_course)) {
    const bool authorized = EDCalendarUtil::isAuthorizedToAccessCalendar();
    if (m_course->addAssignmentsToCalendar() != authorized) m_course->setAddAssignmentsToCalendar(authorized);
  }
  displayInstructorUpdatedAlertIfNeeded();
  m_syncSuccess = true;
}

void EDEnhancedCourseSync::didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                                             const NSErrorPtr &error) {
  {
    // Claims the answer: the result goes into its slot before the marker clears.
    std::lock_guard lock(m_resultMutex);
    if (!m_downloadingCourse || !request || request != m_request) return;
    m_request.reset();
    if (!error) m_courseData = data;
  }
  if (error && !isCancelled())
    if (auto delegate = this->delegate().lock()) delegate->didFailWithError(sharedSelf(), error);
  m_downloadingCourse = false;
  wakeWaitingThread();
}

std::shared_ptr<EDEnhancedCourse> EDEnhancedCourseSync::fetchCourseWithID(const QString &courseID) {
  if (!moc() || courseID.isNull()) return nullptr;
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), courseID));
  request->setFetchLimit(1);
  request->setReturnsObjectsAsFaults(false);
  NSErrorPtr error;
  const auto courses = moc()->executeFetchRequestOf<EDEnhancedCourse>(request, &error);
  QV::logRecursively(error);
  return courses.empty() ? nullptr : courses.back();
}

void EDEnhancedCourseSync::relateStudentToCourseIfNeeded(const std::shared_ptr<EDEnhancedCourse> &course) {
  if (!course || course->student()) return;
  const QString dsid = EDCourseLibrary::currentStudentID();
  if (dsid.isEmpty()) return;
  const QString personID = ED::personIDFromDSID(dsid);
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDStudent::entityName);
  request->setPredicate(
      NSPredicate::predicateWithFormat(QStringLiteral("dsid == %@ OR personID == %@"), dsid, personID));
  request->setFetchLimit(1);
  NSErrorPtr error;
  const auto students = moc()->executeFetchRequestOf<EDStudent>(request, &error);
  QV::logRecursively(error);
  auto student = students.empty() ? nullptr : students.front();
  if (!student) {
    student = NSEntityDescription::insertNewObjectForEntityForName<EDStudent>(EDStudent::entityName, moc());
    student->setDsid(dsid);
  }
  course->setStudent(student);
}

void EDEnhancedCourseSync::syncParsedDataToCourse(const QVariantMap &payload,
                                                  const std::shared_ptr<EDEnhancedCourse> &course) {
  const QString type = EDUtil::valueOrNilForKey(QStringLiteral("type"), payload).toString();
  const bool difference = type.compare(QLatin1String("v"), Qt::CaseInsensitive) == 0;
  const bool shelf = !difference && type.compare(QLatin1String("s"), Qt::CaseInsensitive) == 0;
  if (type.isEmpty() || (!difference && !shelf)) return;

  auto services = EDEnhancedCourseMergeServices::standardServices();
  services.presentAlert = presentAlert;
  EDEnhancedCourseMerge merge(moc(), course, std::move(services));
  merge.setCancellationCheck([this] { return isCancelled(); });
  merge.setSyncedShelfPayloadOnly(m_syncedShelfPayloadOnly);
  merge.setWholeCourse(difference && m_requestedWholeCourse);
  merge.setShowDialogs(m_showDialogs);
  merge.setCurrentStudentPersonID(EDCourseLibrary::currentStudentPersonID());
  const auto result = difference ? merge.syncParsedDiffData(payload) : merge.syncParsedShelfData(payload);

  m_newlyAddedMaterials.insert(m_newlyAddedMaterials.end(), merge.newlyAddedMaterials().begin(),
                               merge.newlyAddedMaterials().end());
  m_addedCourseInstructor = m_addedCourseInstructor || merge.addedCourseInstructor();
  m_currentUserTeachesCourse = m_currentUserTeachesCourse || merge.currentUserTeachesCourse();
  m_announcementsTopic = merge.announcementsTopic();
  m_refreshRequested = result.refreshRequested;
  if (!result.accepted) {
    // Nothing of this run is saved.
    m_mergeError = result.error;
    cancel();
  }
}

void EDEnhancedCourseSync::displayInstructorUpdatedAlertIfNeeded() {
  if (!m_course || !m_addedCourseInstructor || !m_courseUpdating || !m_course->isPrivate() ||
      m_currentUserTeachesCourse)
    return;
  const QString list = constructInstructorListForCourse(m_course);
  if (list.isEmpty()) return;
  presentAlert(NSStringWithFormat(NSLocalizedString(QStringLiteral("Instructors updated title")), m_course->longName()),
               NSLocalizedString(QStringLiteral("Instructors updated message")) + QLatin1Char('\n') + list,
               NSLocalizedString(QStringLiteral("OK")));
}

QString EDEnhancedCourseSync::constructInstructorListForCourse(const std::shared_ptr<EDEnhancedCourse> &course) {
  QString list;
  if (!course) return list;
  for (const auto &instructor : course->instructors()) {
    const QString first = instructor->firstName();
    const QString last = instructor->lastName();
    QString name;
    if (!first.isEmpty() && !last.isEmpty())
      name = first + QLatin1Char(' ') + last;
    else
      name = first.isEmpty() ? last : first;
    if (name.isEmpty()) continue;
    if (!list.isEmpty()) list += QLatin1Char('\n');
    list += name;
  }
  return list;
}

void EDEnhancedCourseSync::backfillInfoPagePlainText(const std::shared_ptr<EDEnhancedCourse> &course) {
  if (!course || (course->miscFlags() & kPlainTextBodiesFilledFlag) || isCancelled()) return;
  for (const auto &page : course->infoPages()) {
    const QString text = QVHTMLStripper::extractPlainTextBody(page->body());
    if (page->plainTextBody() != text) page->setPlainTextBody(text);
  }
  course->setMiscFlags(course->miscFlags() | kPlainTextBodiesFilledFlag);
  // A failure here costs only the plain texts; it is logged by the save.
  (void)saveContextIfNeeded();
}

void EDEnhancedCourseSync::processAutoDownloadOfMaterials(const std::vector<std::shared_ptr<EDMaterial>> &materials,
                                                          const std::shared_ptr<EDEnhancedCourse> &course) {
  if (!course || !course->autoDownload()) return;
  const AutoDownloadHandler handler = autoDownloadHandler();
  for (const auto &material : materials) {
    if (!material->canInitiateDownload()) continue;
    if (!material->isInstructorUploadedItem() && !material->isPodcastEpisode()) continue;
    if (!handler) {
      static std::once_flag told;
      std::call_once(told, [] {
        NSLogString(
            QStringLiteral("EDEnhancedCourseSync: new materials are not downloaded automatically on this build"));
      });
      return;
    }
    // The material was saved: the downloader finds it again by its ID.
    handler(material->objectID());
  }
}

void EDEnhancedCourseSync::managedObjectContextDidSave(const NSNotification &notification) {
  auto main = EDCourseLibrary::sharedInstance()->libraryDb()->mainManagedObjectContext();
  if (!main) return;
  auto merge = [&main, &notification] { main->mergeChangesFromContextDidSaveNotification(notification); };
  dispatch_sync(dispatch_get_main_queue(), merge);
}

#include "Sync/EDServerCoursesSync.h"

#include "Foundation/NSLog.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDProgressTracker.h"
#include "Library/EDUtil.h"
#include "Model/EDEnhancedCourse.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRLoginService.h"
#include "Sync/EDFetchRows.h"

#include <QSet>

#include <map>

namespace {

constexpr NSInteger kHiddenVisible = 0;
constexpr NSInteger kHiddenDeleted = 3;
constexpr qint64 kEnrollStateEnrolled = 0;
constexpr qint64 kEnrollStatePending = 1;
constexpr qint64 kEnrollStateTeaches = 2;
constexpr qint64 kEnrollStateWithdrawn = -1;

std::vector<std::shared_ptr<EDEnhancedCourse>> coursesWithIDs(const NSManagedObjectContextPtr &moc,
                                                              const QSet<QString> &ids) {
  if (ids.isEmpty()) return {};
  return ED::fetchRows<EDEnhancedCourse>(
      moc, EDEnhancedCourse::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("courseID IN %@"),
                                       QVariant(QStringList(ids.begin(), ids.end()))));
}

} // namespace

void EDServerCoursesSync::main() {
  runInFrame([this] { run(); });
}

void EDServerCoursesSync::run() {
  if (isCancelled() || !requestCourseList()) return;
  if (!createPrivateContext()) return;
  const auto library = EDCourseLibrary::sharedInstance();

  std::map<QString, EDCourseListResultItemPtr> index;
  QStringList listOrder; // first appearances: new courses join the library in the list's order
  bool listsTaughtCourse = false;
  for (const auto &item : coursesResult().value_or(CourseList())) {
    if (!index.count(item->courseID())) listOrder << item->courseID();
    index[item->courseID()] = item; // a later item of the same ID wins
    if (item->enrollState() == kEnrollStateTeaches) listsTaughtCourse = true;
  }

  // For the account that is already marked a teacher the flag is never cleared here; for another
  // account it is left alone while an interactive teacher login decides it.
  const bool sameTeacher = LMRDefaultsTeacherStatus::isSameTeacherAsBefore();
  if ((sameTeacher && !LMRDefaultsTeacherStatus::isTeacher()) ||
      (!sameTeacher && !LMRLoginService::sharedInstance()->isLoggingIn()))
    LMRDefaultsTeacherStatus::setTeacher(listsTaughtCourse && EDUtil::teacherFeaturesSupported());

  QSet<QString> listed, local;
  for (const auto &[courseID, item] : index)
    listed.insert(courseID);
  for (const auto &row : fetchAllLocalCourseIDsAndObjectIDs())
    local.insert(row.value(QStringLiteral("courseID")).toString());
  const QSet<QString> added = listed - local, gone = local - listed, both = listed & local;

  for (const QString &courseID : listOrder) {
    if (!added.contains(courseID)) continue;
    if (isCancelled()) return; // what is queued stays queued; nothing is saved
    const auto &item = index.at(courseID);
    if (item->courseURL().isNil()) continue;
    // The ID becomes the course's folders: one that cannot name a single folder is never fetched.
    if (EDUtil::pathForComponentInFolder(QStringLiteral("/courses"), courseID).isNull()) {
      NSLog(QStringLiteral("EDServerCoursesSync: skipping a listed course whose ID cannot name a folder"));
      continue;
    }
    QVariantMap options{{QStringLiteral("subscribe"), true}, {QStringLiteral("noDialogs"), true}};
    if (item->enrollState() == kEnrollStatePending)
      options.insert(QStringLiteral("pending"), true);
    else if (item->enrollState() != kEnrollStateEnrolled && item->enrollState() != kEnrollStateTeaches)
      continue;
    library->addSyncOperationForCourseURL(item->courseURL(), options);
  }

  if (isCancelled()) return;
  for (const auto &course : coursesWithIDs(moc(), gone))
    if (course->enrollState() == kEnrollStateTeaches) course->setEnrollState(kEnrollStateWithdrawn);

  if (isCancelled()) return;
  for (const auto &course : coursesWithIDs(moc(), both)) {
    const auto found = index.find(course->courseID());
    if (found == index.end()) continue;
    const qint64 serverState = found->second->enrollState();
    if (course->hidden() == kHiddenDeleted) {
      // The server unenrolment is still owed: the deletion is queued again (which also saves this
      // context with everything changed so far).
      if (course->miscFlags() & EDCourseMiscFlagUnenrollRequested) library->deleteCourse(course, {});
    } else if (course->hidden() == kHiddenVisible && course->enrollState() != serverState) {
      course->setEnrollState(serverState);
      if (serverState == kEnrollStateEnrolled && !course->hasFullSynced()) {
        EDProgressTracker::defaultProgressTracker()->setDomain(kEDCourseProgressDomain, course->courseID(), 0.0f);
        library->refreshEnhancedCourseWithID(course->courseID(), false);
      }
    }
  }

  (void)saveContextIfNeeded();
}

bool EDServerCoursesSync::requestCourseList() {
  if (!networkGateOpen()) return false;
  auto request = std::make_shared<EDCourseListRequest>();
  request->setShouldProcessAuth(m_shouldProcessAuth);
  request->setDelegate(sharedSelf());
  m_courseList.start(request);
  request->send(); // failures come through the delegate too
  EDWaitForSlot(*this, m_courseList, "-[EDServerCoursesSync requestCourseList]");
  return !isCancelled() && m_courseList.result().has_value();
}

std::vector<QVariantMap> EDServerCoursesSync::fetchAllLocalCourseIDsAndObjectIDs() {
  return ED::fetchDictionaries(moc(), EDEnhancedCourse::entityName, nullptr,
                               {ED::objectIDFetchProperty(), QStringLiteral("courseID")});
}

void EDServerCoursesSync::courseListRequestDidFinish(const std::shared_ptr<EDCourseListRequest> &request,
                                                     const std::optional<CourseList> &result, const NSErrorPtr &error) {
  if (m_courseList.finish(request, error ? std::nullopt : result)) wakeWaitingThread();
}

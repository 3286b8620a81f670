#include "Network/LMRTeacherSessionData.h"

#include "Foundation/NSNull.h"
#include "Foundation/dispatch.h"
#include "Network/EDStoreAccountController.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRWakeResponse.h"

namespace {

struct LMRTeacherSessionDataClass {};
const LMRTeacherSessionDataClass g_class;

} // namespace

NSNotificationObject LMRTeacherSessionData::classObject() { return NSNotificationObject(&g_class); }

void LMRTeacherSessionData::postOnMainQueue(const QString &name, const QVariantMap &userInfo) {
  // Observers run on the main thread, after the setter has returned.
  dispatch_async(dispatch_get_main_queue(), [name, userInfo] {
    NSNotificationCenter::defaultCenter()->postNotificationName(name, classObject(), userInfo);
  });
}

void LMRTeacherSessionData::setTeacher(const std::shared_ptr<LMRTeacher> &teacher) {
  {
    std::lock_guard hold(m_mutex);
    m_teacher = teacher;
  }
  postOnMainQueue(LMRTeacherChangedNotificationKey,
                  {{LMRTeacherChangedNotificationDataKey, teacher ? QVariant::fromValue(teacher) : NSNull::null()}});
}

std::shared_ptr<LMRTeacher> LMRTeacherSessionData::teacher() const {
  std::lock_guard hold(m_mutex);
  return m_teacher;
}

void LMRTeacherSessionData::setWakeResponse(const std::shared_ptr<LMRWakeResponse> &wake) {
  std::lock_guard hold(m_mutex);
  m_wakeResponse = wake;
}

std::shared_ptr<LMRWakeResponse> LMRTeacherSessionData::wakeResponse() const {
  std::lock_guard hold(m_mutex);
  return m_wakeResponse;
}

void LMRTeacherSessionData::setCurrentLiteCourses(const LMRLiteCourseList &courses) {
  LMRLiteCourseList filtered;
  {
    std::lock_guard hold(m_mutex);
    m_currentLiteCourses = courses;
    m_currentFilteredLiteCourses = filtered;
  }
  postOnMainQueue(LMRCourseListChangedNotificationKey,
                  {{LMRCourseListChangedNotificationKey, QVariant::fromValue(filtered)}});
}

LMRLiteCourseList LMRTeacherSessionData::currentLiteCourses() const {
  std::lock_guard hold(m_mutex);
  return m_currentLiteCourses;
}

LMRLiteCourseList LMRTeacherSessionData::currentFilteredLiteCourses() const {
  std::lock_guard hold(m_mutex);
  return m_currentFilteredLiteCourses;
}

void LMRTeacherSessionData::addLiteCourseToCurrentLiteCourses(const std::shared_ptr<LMRLiteCourse> &course) {
  LMRLiteCourseList courses = currentLiteCourses();
  courses.push_back(course);
  setCurrentLiteCourses(courses);
}

void LMRTeacherSessionData::setCurrentFullCourse(const std::shared_ptr<LMRCourse> &course) {
  {
    std::lock_guard hold(m_mutex);
    m_currentFullCourse = course;
  }
  if (course)
    postOnMainQueue(LMRCurrentCourseUpdatedNotificationKey,
                    {{LMRCurrentCourseChangedNotificationDataKey, QVariant::fromValue(course)}});
}

std::shared_ptr<LMRCourse> LMRTeacherSessionData::currentFullCourse() const {
  std::lock_guard hold(m_mutex);
  return m_currentFullCourse;
}

QString LMRTeacherSessionData::qxauth() { return LMRDefaultsTeacherStatus::qxAuthToken(); }

bool LMRTeacherSessionData::setQxauth(const QString &token) { return LMRDefaultsTeacherStatus::setQxAuthToken(token); }

QVariant LMRTeacherSessionData::pod() const {
  const auto wake = wakeResponse();
  return wake ? wake->podId() : QVariant();
}

QVariant LMRTeacherSessionData::personId() const {
  if (!teacher() && LMRDefaultsTeacherStatus::isTeacher())
    return EDStoreAccountController::sharedInstance()->accountIdentifer();
  return QVariant();
}

QString LMRTeacherSessionData::teacherLocationURL() const {
  const auto wake = wakeResponse();
  return wake ? wake->teacherLocation() : QString();
}

NSInteger LMRTeacherSessionData::alertCount() const { return 0; }

std::shared_ptr<LMRLiteCourse> LMRTeacherSessionData::currentLiteCourse() const { return nullptr; }

QString LMRTeacherSessionData::serviceURLForCurrentFullCourse() const { return QString(); }

std::shared_ptr<LMRLiteCourse> LMRTeacherSessionData::liteCourseWithExternalId(const QString &externalId) const {
  (void)externalId;
  return nullptr;
}

void LMRTeacherSessionData::removeAlert(const std::shared_ptr<LMRAlert> &alert) { (void)alert; }

bool LMRTeacherSessionData::atOrOverCourseLimit() const { return false; }

bool LMRTeacherSessionData::isFullCourse() const { return false; }

void LMRTeacherSessionData::registerForTeacherUpdateNotification(const void *observer, NSNotificationCallback action) {
  NSNotificationCenter::defaultCenter()->addObserver(observer, std::move(action), LMRTeacherChangedNotificationKey,
                                                     classObject());
}

void LMRTeacherSessionData::registerForCourseListUpdateNotification(const void *observer,
                                                                    NSNotificationCallback action) {
  NSNotificationCenter::defaultCenter()->addObserver(observer, std::move(action), LMRCourseListChangedNotificationKey,
                                                     classObject());
}

void LMRTeacherSessionData::registerForCurrentCourseUpdatedNotification(const void *observer,
                                                                        NSNotificationCallback action) {
  NSNotificationCenter::defaultCenter()->addObserver(observer, std::move(action),
                                                     LMRCurrentCourseUpdatedNotificationKey, classObject());
}

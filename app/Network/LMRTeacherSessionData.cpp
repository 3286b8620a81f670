#include "Network/LMRTeacherSessionData.h"

#include "Foundation/NSNull.h"
#include "Foundation/dispatch.h"
#include "Network/EDStoreAccountController.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRWakeResponse.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRTeacher.h"

#include <algorithm>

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
                  {{LMRTeacherChangedNotificationDataKey, teacher ? LMRModelObject::wrap(teacher) : NSNull::null()}});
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
  for (const auto &course : courses) {
    if (!course) continue;
    const QString role = course->teacherRole().toUpper();
    if (role == QLatin1String("OWNER") || role == QLatin1String("EDITOR")) filtered.append(course);
  }
  {
    std::lock_guard hold(m_mutex);
    m_currentLiteCourses = courses;
    m_currentFilteredLiteCourses = filtered;
  }
  postOnMainQueue(LMRCourseListChangedNotificationKey,
                  {{LMRCourseListChangedNotificationKey, LMRModelObject::wrapList(filtered)}});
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
  courses.append(course);
  setCurrentLiteCourses(courses);
}

void LMRTeacherSessionData::setCurrentFullCourse(const std::shared_ptr<LMRCourse> &course) {
  {
    std::lock_guard hold(m_mutex);
    m_currentFullCourse = course;
  }
  if (course)
    postOnMainQueue(LMRCurrentCourseUpdatedNotificationKey,
                    {{LMRCurrentCourseChangedNotificationDataKey, LMRModelObject::wrap(course)}});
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
  if (const auto current = teacher()) return current->zelvarId();
  if (LMRDefaultsTeacherStatus::isTeacher()) return EDStoreAccountController::sharedInstance()->accountIdentifer();
  return QVariant();
}

QString LMRTeacherSessionData::teacherLocationURL() const {
  const auto wake = wakeResponse();
  return wake ? wake->teacherLocation() : QString();
}

NSInteger LMRTeacherSessionData::alertCount() const {
  const auto current = teacher();
  return current ? current->alerts().size() : 0;
}

std::shared_ptr<LMRLiteCourse> LMRTeacherSessionData::currentLiteCourse() const {
  const auto course = currentFullCourse();
  if (!course) return nullptr;
  const QString externalId = course->externalId().toUpper();
  for (const auto &entry : currentLiteCourses())
    if (entry && entry->id().toUpper() == externalId) return entry;
  return nullptr;
}

QString LMRTeacherSessionData::serviceURLForCurrentFullCourse() const {
  const auto entry = currentLiteCourse();
  return entry ? entry->serviceUrl() : QString();
}

std::shared_ptr<LMRLiteCourse> LMRTeacherSessionData::liteCourseWithExternalId(const QString &externalId) const {
  for (const auto &entry : currentLiteCourses())
    if (entry && entry->id() == externalId) return entry;
  return nullptr;
}

void LMRTeacherSessionData::removeAlert(const std::shared_ptr<LMRAlert> &alert) {
  const auto current = teacher();
  if (!current || !alert) return;
  {
    std::lock_guard hold(m_alertMutex);
    auto alerts = current->alerts();
    const auto found = std::find_if(alerts.begin(), alerts.end(), [&alert](const std::shared_ptr<LMRAlert> &entry) {
      return entry && entry->alertId() == alert->alertId();
    });
    if (found == alerts.end()) return;
    alerts.erase(found);
    current->setAlerts(alerts);
  }
  postOnMainQueue(LMRTeacherChangedNotificationKey,
                  {{LMRTeacherChangedNotificationDataKey, LMRModelObject::wrap(current)}});
}

bool LMRTeacherSessionData::atOrOverCourseLimit() const {
  const auto current = teacher();
  if (current && current->isAffiliated()) return false;
  const auto courses = currentFilteredLiteCourses();
  const auto owned = std::count_if(courses.begin(), courses.end(), [](const std::shared_ptr<LMRLiteCourse> &course) {
    return course->teacherRoleType() == 4;
  });
  return owned >= kLMRTeacherCourseLimit;
}

bool LMRTeacherSessionData::isFullCourse() const {
  const auto course = currentFullCourse();
  return course && !course->externalId().isEmpty();
}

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

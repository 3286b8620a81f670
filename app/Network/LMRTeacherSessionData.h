#pragma once
// What one teacher sign-in produced: the teacher, the wake answer, the course list and the course
// being edited, with the questions every teacher screen asks of them. Changes are announced on the
// main queue, with the class (not an instance) as sender, so observers outlive a logout.

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSObjCRuntime.h"

#include <QString>
#include <QVariant>

#include <QList>

#include <memory>
#include <mutex>

class LMRAlert;
class LMRCourse;
class LMRLiteCourse;
class LMRTeacher;
class LMRWakeResponse;

inline const QString LMRTeacherChangedNotificationKey = QStringLiteral("LMRTeacherChangedNotificationKey");
inline const QString LMRTeacherChangedNotificationDataKey = QStringLiteral("LMRTeacherChangedNotificationDataKey");
inline const QString LMRCourseListChangedNotificationKey = QStringLiteral("LMRCourseListChangedNotificationKey");
inline const QString LMRCurrentCourseUpdatedNotificationKey = QStringLiteral("LMRCurrentCourseUpdatedNotificationKey");
inline const QString LMRCurrentCourseChangedNotificationDataKey =
    QStringLiteral("LMRCurrentCourseChangedNotificationDataKey");

// Owned courses a teacher without an affiliated institution may have.
inline constexpr int kLMRTeacherCourseLimit = 12;

using LMRLiteCourseList = QList<std::shared_ptr<LMRLiteCourse>>;

class LMRTeacherSessionData {
public:
  LMRTeacherSessionData() = default;

  // The sender of this class's notifications.
  static NSNotificationObject classObject();

  // Announced every time, also for the same teacher or none.
  void setTeacher(const std::shared_ptr<LMRTeacher> &teacher);
  std::shared_ptr<LMRTeacher> teacher() const;
  void setWakeResponse(const std::shared_ptr<LMRWakeResponse> &wake);
  std::shared_ptr<LMRWakeResponse> wakeResponse() const;

  // Keeps the list and its owner and editor entries, and announces the filtered list.
  void setCurrentLiteCourses(const LMRLiteCourseList &courses);
  LMRLiteCourseList currentLiteCourses() const;
  LMRLiteCourseList currentFilteredLiteCourses() const;
  void addLiteCourseToCurrentLiteCourses(const std::shared_ptr<LMRLiteCourse> &course);

  // A course is announced; none clears the field quietly.
  void setCurrentFullCourse(const std::shared_ptr<LMRCourse> &course);
  std::shared_ptr<LMRCourse> currentFullCourse() const;

  bool refusedToSignIn() const { return m_refusedToSignIn; }
  void setRefusedToSignIn(bool refused) { m_refusedToSignIn = refused; }

  // The session token, kept in the persisted teacher status.
  static QString qxauth();
  [[nodiscard]] static bool setQxauth(const QString &token);

  // The wake answer's pod id; invalid when none.
  QVariant pod() const;
  // The teacher's person id; while none is loaded and the stored status says teacher, the store
  // account's identifier; invalid otherwise.
  QVariant personId() const;
  // The base URL of the teacher's service paths (the wake answer's teacherLocation).
  QString teacherLocationURL() const;
  NSInteger alertCount() const;

  // The list entry of the current full course (ids compared without case); null when none.
  std::shared_ptr<LMRLiteCourse> currentLiteCourse() const;
  QString serviceURLForCurrentFullCourse() const;
  // The first entry whose id equals the text exactly.
  std::shared_ptr<LMRLiteCourse> liteCourseWithExternalId(const QString &externalId) const;

  // Removes the teacher's alert of the same id and announces the teacher; no match changes nothing.
  void removeAlert(const std::shared_ptr<LMRAlert> &alert);
  bool atOrOverCourseLimit() const;
  bool isFullCourse() const;

  static void registerForTeacherUpdateNotification(const void *observer, NSNotificationCallback action);
  static void registerForCourseListUpdateNotification(const void *observer, NSNotificationCallback action);
  static void registerForCurrentCourseUpdatedNotification(const void *observer, NSNotificationCallback action);

private:
  static void postOnMainQueue(const QString &name, const QVariantMap &userInfo);

  mutable std::mutex m_mutex; // the fields below, each read and written whole
  std::shared_ptr<LMRTeacher> m_teacher;
  std::shared_ptr<LMRWakeResponse> m_wakeResponse;
  LMRLiteCourseList m_currentLiteCourses;
  LMRLiteCourseList m_currentFilteredLiteCourses;
  std::shared_ptr<LMRCourse> m_currentFullCourse;
  std::mutex m_alertMutex; // one alert edit at a time
  bool m_refusedToSignIn = false;
};

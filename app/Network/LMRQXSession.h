#pragma once
// The process-wide state of the teacher side: the one object mapper of every teacher request and
// answer, the session data of the signed-in teacher, the operation URLs learnt at bootstrap, the
// server constants and environment, a few screen flags, the session cookies every teacher request
// carries, and the current course's version kept in step with the server. Signing in is the login
// service's work; the session only holds what it produces.

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSObjCRuntime.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class EDEnhancedCourse;
class KSURLConnectionResponse;
class LMRBootstrapURLs;
class LMRCourse;
class LMRLiteCourse;
class LMRMaterial;
class LMRObjectMapper;
class LMRServerConstants;
class LMRTeacher;
class LMRTeacherSessionData;

inline const QString kLMRCourseLastModifiedHeader = QStringLiteral("x-zelvar-course-last-modified");
inline const QString kLMRUseStoreAuthForTeacherKey = QStringLiteral("use_store_auth_for_teacher_preference");

// Environment codes of the server the teacher side talks to.
enum LMRQXEnvironment : NSInteger {
  LMRQXEnvironmentQA = 0,
  LMRQXEnvironmentDev = 1,
  LMRQXEnvironmentProduction = 2,
  LMRQXEnvironmentUnknown = 3,
};

class LMRQXSession {
public:
  // An empty session: mapper with unmarshaller mask 1 and marshaller mask 0, empty session data.
  LMRQXSession();
  ~LMRQXSession();
  LMRQXSession(const LMRQXSession &) = delete;
  LMRQXSession &operator=(const LMRQXSession &) = delete;

  static std::shared_ptr<LMRQXSession> sharedInstance();
  // Tests start from a fresh session; null makes a new one on the next use.
  static void setSharedInstance(std::shared_ptr<LMRQXSession> session);

  // Developer sign-in exists only in developer builds.
  static constexpr bool isDeveloperBuild() {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
  }

  // Class-level shortcuts.
  // Fresh session data, the login-presented flag cleared; nothing is sent and the stored teacher
  // status stays.
  static void logout();
  static void registerForTeacherUpdateNotification(const void *observer, NSNotificationCallback action);
  static void registerForCourseListUpdateNotification(const void *observer, NSNotificationCallback action);
  static void registerForCurrentCourseUpdatedNotification(const void *observer, NSNotificationCallback action);
  static QVariant personId();
  static std::shared_ptr<LMRCourse> currentCourse();
  static QString teacherLocationURL();
  static QList<std::shared_ptr<LMRLiteCourse>> currentFilteredLiteCourses();
  // The wake answer's pod id as an integer; 0 when none.
  static NSInteger pod();
  // The Cookie header of the session cookies ("X-Dsid" first, then "qxauth"); empty without either.
  static QVariantMap authHeaders();
  // Takes a course version the answer carries over into the current full course and its cache.
  static void storeLastModifyDateHeader(const std::shared_ptr<const KSURLConnectionResponse> &response);
  static std::shared_ptr<LMRLiteCourse> liteCourseFromFullCourse(const std::shared_ptr<LMRCourse> &course);
  // The code of the environment name (see LMRQXEnvironment).
  static NSInteger currentEnvironment();
  static QString usernameKeyForCurrentEnvironment();
  static QString passwordKeyForCurrentEnvironment();
  // The developer user name from the preferences; null when none.
  static QString storedUsername();
  // The developer password, kept only in the credential store and only in developer builds; null
  // elsewhere or when none is stored.
  static QString storedPassword();
  static bool isUseStoreAuthForTeacher();

  // The domain of the session cookies (a deployment setting).
  static QString cookieDomain();
  static void setCookieDomain(const QString &domain);

  bool isLoggedInTeacher() const;
  std::shared_ptr<LMRTeacher> teacher() const;
  NSInteger alertCount() const;

  const std::shared_ptr<LMRObjectMapper> &objectMapper() const { return m_objectMapper; }
  std::shared_ptr<LMRTeacherSessionData> teacherSessionData() const;
  void setTeacherSessionData(const std::shared_ptr<LMRTeacherSessionData> &data);
  // Made empty on first read.
  std::shared_ptr<LMRBootstrapURLs> bootstrapUrls();
  void setBootstrapUrls(const std::shared_ptr<LMRBootstrapURLs> &urls);
  std::shared_ptr<LMRServerConstants> serverConstants() const;
  void setServerConstants(const std::shared_ptr<LMRServerConstants> &constants);
  const QVariantMap &localizationStrings() const { return m_localizationStrings; }
  void setLocalizationStrings(const QVariantMap &strings) { m_localizationStrings = strings; }
  // The environment's name as the bootstrap stored it (upper-cased there); null when none.
  QString currentEnvironmentName() const;
  void setCurrentEnvironment(const QString &name);

  bool isAllMaterialImagesPrecached() const { return m_allMaterialImagesPrecached; }
  void setAllMaterialImagesPrecached(bool precached) { m_allMaterialImagesPrecached = precached; }
  // Set from the store thread when a teacher request shows the store sign-in.
  bool presentedLoginForTeacher() const { return m_presentedLoginForTeacher; }
  void setPresentedLoginForTeacher(bool presented) { m_presentedLoginForTeacher = presented; }
  bool isShowingDashboard() const { return m_showingDashboard; }
  void setShowingDashboard(bool showing) { m_showingDashboard = showing; }
  const std::shared_ptr<EDEnhancedCourse> &studentCourse() const { return m_studentCourse; }
  void setStudentCourse(const std::shared_ptr<EDEnhancedCourse> &course) { m_studentCourse = course; }
  const std::shared_ptr<LMRMaterial> &avMaterial() const { return m_avMaterial; }
  void setAvMaterial(const std::shared_ptr<LMRMaterial> &material) { m_avMaterial = material; }

private:
  std::shared_ptr<LMRObjectMapper> m_objectMapper;
  mutable std::mutex m_mutex; // session data, bootstrap URLs, constants, environment name
  std::shared_ptr<LMRTeacherSessionData> m_teacherSessionData;
  std::shared_ptr<LMRBootstrapURLs> m_bootstrapUrls;
  std::shared_ptr<LMRServerConstants> m_serverConstants;
  QString m_currentEnvironment;
  QVariantMap m_localizationStrings;
  bool m_allMaterialImagesPrecached = false;
  std::atomic<bool> m_presentedLoginForTeacher = false;
  bool m_showingDashboard = false;
  std::shared_ptr<EDEnhancedCourse> m_studentCourse;
  std::shared_ptr<LMRMaterial> m_avMaterial;
};

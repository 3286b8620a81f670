#include "Network/LMRBootstrapURLs.h"

#include <QMutex>

namespace {

QMutex patternLock;
QString &podHostPattern() {
  static QString pattern = QStringLiteral("pod%1.lumora.test");
  return pattern;
}

} // namespace

void LMRBootstrapURLs::addPropertiesResponse(const LMRPropertiesOperationsPtr &operations) {
  if (operations) {
    m_wake = operations->wake();
    m_login = operations->login();
    m_localizations = operations->localizations();
    m_constants = operations->constants();
    m_auth = operations->auth();
  } else {
    m_constants = nullptr;
  }
  m_isReadyForWake = true;
}

void LMRBootstrapURLs::addWakeResponse(const LMRWakeResponsePtr &wake) {
  if (!wake) return;
  if (const LMRWakeOperationsPtr &operations = wake->operations()) {
    m_requiredTerms = operations->requiredTerms();
    m_courses = operations->courses();
    m_createCourse = operations->createCourse();
    m_scan = operations->scan();
    m_teacher = operations->teacher();
    return;
  }
  const QString base = QStringLiteral("https://") + podTeacherHostPattern().arg(wake->podId().toLongLong()) +
                       QStringLiteral("/Servalon/QXTeacher.svx/ra");
  m_courses = std::make_shared<LMRResourceOperation>(QStringLiteral("post"), base + QStringLiteral("/courses"));
  m_createCourse = m_courses;
  m_scan = std::make_shared<LMRResourceOperation>(QStringLiteral("post"), base + QStringLiteral("/scan"));
  m_teacher = std::make_shared<LMRResourceOperation>(QStringLiteral("get"), wake->teacherLocation());
}

QString LMRBootstrapURLs::podTeacherHostPattern() {
  QMutexLocker locker(&patternLock);
  return podHostPattern();
}

void LMRBootstrapURLs::setPodTeacherHostPattern(const QString &pattern) {
  QMutexLocker locker(&patternLock);
  podHostPattern() = pattern;
}

#include "Network/LMRBootstrapURLs.h"

#include <QMutex>

const LMRModelClass &LMRBootstrapURLs::modelClass() {
  static const LMRModelClass cls = LMRModelClass::make<LMRBootstrapURLs>(
      QStringLiteral("LMRBootstrapURLs"), nullptr,
      {LMRProperty::boolean(QStringLiteral("isReadyForWake")), LMRResourceOperation::property(QStringLiteral("wake")),
       LMRResourceOperation::property(QStringLiteral("login")),
       LMRResourceOperation::property(QStringLiteral("localizations")),
       LMRResourceOperation::property(QStringLiteral("constants")),
       LMRResourceOperation::property(QStringLiteral("agreedTerms")),
       LMRResourceOperation::property(QStringLiteral("requiredTerms")),
       LMRResourceOperation::property(QStringLiteral("auth")),
       LMRResourceOperation::property(QStringLiteral("courses")),
       LMRResourceOperation::property(QStringLiteral("createCourse")),
       LMRResourceOperation::property(QStringLiteral("scan")),
       LMRResourceOperation::property(QStringLiteral("teacher"))},
      {.extraPropertyMappings = LMRWakeOperations::extraPropertyMappings()});
  return cls;
}

namespace {

QMutex patternLock;
QString &podHostPattern() {
  static QString pattern = QStringLiteral("pod%1.lumora.test");
  return pattern;
}

} // namespace

void LMRBootstrapURLs::addPropertiesResponse(const LMRPropertiesOperationsPtr &operations) {
  if (operations) {
    setWake(operations->wake());
    setLogin(operations->login());
    setLocalizations(operations->localizations());
    setConstants(operations->constants());
    setAuth(operations->auth());
  } else {
    setConstants(nullptr);
  }
  setIsReadyForWake(true);
}

void LMRBootstrapURLs::addWakeResponse(const LMRWakeResponsePtr &wake) {
  if (!wake) return;
  if (const LMRWakeOperationsPtr &operations = wake->operations()) {
    setRequiredTerms(operations->requiredTerms());
    setCourses(operations->courses());
    setCreateCourse(operations->createCourse());
    setScan(operations->scan());
    setTeacher(operations->teacher());
    return;
  }
  const QString base = QStringLiteral("https://") + podTeacherHostPattern().arg(wake->podId().toLongLong()) +
                       QStringLiteral("/Servalon/QXTeacher.svx/ra");
  setCourses(std::make_shared<LMRResourceOperation>(QStringLiteral("post"), base + QStringLiteral("/courses")));
  setCreateCourse(courses());
  setScan(std::make_shared<LMRResourceOperation>(QStringLiteral("post"), base + QStringLiteral("/scan")));
  setTeacher(std::make_shared<LMRResourceOperation>(QStringLiteral("get"), wake->teacherLocation()));
}

QString LMRBootstrapURLs::podTeacherHostPattern() {
  QMutexLocker locker(&patternLock);
  return podHostPattern();
}

void LMRBootstrapURLs::setPodTeacherHostPattern(const QString &pattern) {
  QMutexLocker locker(&patternLock);
  podHostPattern() = pattern;
}

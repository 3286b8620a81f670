#include "LMRCourseVersionResponse.h"

const LMRModelClass &LMRCourseVersionResponse::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRCourseVersionResponse>(
      QStringLiteral("LMRCourseVersionResponse"), nullptr,
      {number(QStringLiteral("versionValue")), number(QStringLiteral("teacherId")), text(QStringLiteral("firstName")),
       text(QStringLiteral("lastName")), date(QStringLiteral("modifiedDate"))});
  return cls;
}

void LMRCourseVersionResponse::didUnmarshall(const QVariantMap &json) {
  for (const char *key : {"versionValue", "teacherId"}) {
    bool ok = false;
    const qlonglong value = json.value(QLatin1String(key)).toLongLong(&ok);
    if (ok) setValueForKey(QLatin1String(key), value);
  }
}

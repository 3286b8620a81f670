#include "LMRStudent.h"

const LMRModelClass &LMRStudent::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls =
      LMRModelClass::make<LMRStudent>(QStringLiteral("LMRStudent"), nullptr, {text(QStringLiteral("zelvarId")), text(QStringLiteral("avatarUrl")), text(QStringLiteral("emailAddress")), text(QStringLiteral("enrollmentState")), text(QStringLiteral("firstName")), text(QStringLiteral("lastName")), date(QStringLiteral("lastEnrollmentChangeDate")), date(QStringLiteral("lastAccessDate")), text(QStringLiteral("loadingMessage"))});
  return cls;
}

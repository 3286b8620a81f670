#include "Network/LMRWakeResponse.h"

const LMRModelClass &LMRWakeResponse::modelClass() {
  static const LMRModelClass cls = LMRModelClass::make<LMRWakeResponse>(
      QStringLiteral("LMRWakeResponse"), nullptr,
      {LMRProperty::text(QStringLiteral("accountState")), LMRProperty::text(QStringLiteral("accountStateValue")),
       LMRProperty::text(QStringLiteral("agreedTermsId")), LMRProperty::number(QStringLiteral("zelvarId")),
       LMRProperty::text(QStringLiteral("firstName")), LMRProperty::text(QStringLiteral("lastName")),
       LMRProperty::text(QStringLiteral("podHost")), LMRProperty::number(QStringLiteral("podId")),
       LMRProperty::text(QStringLiteral("requiredTermsId")), LMRProperty::text(QStringLiteral("salutation")),
       LMRProperty::text(QStringLiteral("storefrontId")), LMRProperty::number(QStringLiteral("timeout")),
       LMRProperty::text(QStringLiteral("teacherLocation")), LMRProperty::text(QStringLiteral("userFriendlyFullName")),
       LMRProperty::array(QStringLiteral("courseList")), LMRProperty::dictionary(QStringLiteral("courseDetailsMap")),
       LMRProperty::object(QStringLiteral("operations"), &LMRWakeOperations::modelClass)});
  return cls;
}

#include "Network/LMRLoginResponse.h"

const LMRModelClass &LMRLoginResponse::modelClass() {
  static const LMRModelClass cls = LMRModelClass::make<LMRLoginResponse>(
      QStringLiteral("LMRLoginResponse"), nullptr,
      {LMRProperty::text(QStringLiteral("firstName")), LMRProperty::text(QStringLiteral("lastName")),
       LMRProperty::number(QStringLiteral("personId")), LMRProperty::text(QStringLiteral("salutation")),
       LMRProperty::number(QStringLiteral("timeout"))});
  return cls;
}

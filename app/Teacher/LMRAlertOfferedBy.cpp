#include "LMRAlertOfferedBy.h"

const LMRModelClass &LMRAlertOfferedBy::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRAlertOfferedBy>(
      QStringLiteral("LMRAlertOfferedBy"), nullptr,
      {text(QStringLiteral("department")), text(QStringLiteral("description")), text(QStringLiteral("email")),
       text(QStringLiteral("externalId")), text(QStringLiteral("title")), text(QStringLiteral("imageRef")),
       object(QStringLiteral("institution"), &LMRInstitution::modelClass), text(QStringLiteral("role")),
       text(QStringLiteral("accountPrimaryEmail")), text(QStringLiteral("userFriendlyFullName")),
       text(QStringLiteral("imageUrl")), text(QStringLiteral("firstName")), text(QStringLiteral("lastName")),
       text(QStringLiteral("salutation")), text(QStringLiteral("zelvarId")), number(QStringLiteral("prsId")),
       text(QStringLiteral("emailAddress"))});
  return cls;
}

#include "LMRAlertSender.h"

const LMRModelClass &LMRAlertSender::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRAlertSender>(
      QStringLiteral("LMRAlertSender"), nullptr,
      {text(QStringLiteral("firstName")), text(QStringLiteral("lastName")), text(QStringLiteral("emailAddress")),
       number(QStringLiteral("prsId")), text(QStringLiteral("salutation")), text(QStringLiteral("zelvarId"))});
  return cls;
}

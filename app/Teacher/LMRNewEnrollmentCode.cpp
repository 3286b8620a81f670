#include "LMRNewEnrollmentCode.h"

const LMRModelClass &LMRNewEnrollmentCode::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls =
      LMRModelClass::make<LMRNewEnrollmentCode>(QStringLiteral("LMRNewEnrollmentCode"), nullptr, {text(QStringLiteral("enrollmentCode")), text(QStringLiteral("addToShelfUrl"))});
  return cls;
}

#include "LMRAllowEnrollment.h"

const LMRModelClass &LMRAllowEnrollment::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls =
      LMRModelClass::make<LMRAllowEnrollment>(QStringLiteral("LMRAllowEnrollment"), nullptr, {number(QStringLiteral("value"))});
  return cls;
}

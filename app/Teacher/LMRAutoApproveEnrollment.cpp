#include "LMRAutoApproveEnrollment.h"

const LMRModelClass &LMRAutoApproveEnrollment::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls =
      LMRModelClass::make<LMRAutoApproveEnrollment>(QStringLiteral("LMRAutoApproveEnrollment"), nullptr, {text(QStringLiteral("enrollmentType"))});
  return cls;
}

#include "LMRStudentEnrollmentChangeRequest.h"

const LMRModelClass &LMRStudentEnrollmentChangeRequest::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls =
      LMRModelClass::make<LMRStudentEnrollmentChangeRequest>(QStringLiteral("LMRStudentEnrollmentChangeRequest"), nullptr, {text(QStringLiteral("id")), text(QStringLiteral("state"))});
  return cls;
}

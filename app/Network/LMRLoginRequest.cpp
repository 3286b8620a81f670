#include "Network/LMRLoginRequest.h"

#include "Network/LMRGeneralDAO.h"
#include "Teacher/NSString+LMR.h"

const LMRModelClass &LMRLoginRequest::modelClass() {
  static const LMRModelClass cls = LMRModelClass::make<LMRLoginRequest>(
      QStringLiteral("LMRLoginRequest"), nullptr,
      {LMRProperty::text(QStringLiteral("enteredUsername")), LMRProperty::text(QStringLiteral("password"))});
  return cls;
}

NSErrorPtr LMRLoginRequest::validate() const {
  if (!LMR::isEmptyString(enteredUsername()) && !LMR::isEmptyString(password())) return nullptr;
  return NSError::errorWithDomain(kLMRErrorDomain, 0,
                                  {{NSLocalizedDescriptionKey, QStringLiteral("Please login to continue")}});
}

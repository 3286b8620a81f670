#include "Network/LMRLoginRequest.h"

#include "Network/LMRGeneralDAO.h"
#include "Shell/NSString+LMRAdditions.h"

NSErrorPtr LMRLoginRequest::validate() const {
  if (!LMR::isEmptyString(m_enteredUsername) && !LMR::isEmptyString(m_password)) return nullptr;
  return NSError::errorWithDomain(kLMRErrorDomain, 0,
                                  {{NSLocalizedDescriptionKey, QStringLiteral("Please login to continue")}});
}

#include "Network/LMRGeneralDAO.h"

void LMRGeneralDAO::fetchPropertiesWithCompletionHandler(PropertiesCompletion completion) {
  if (completion) completion(std::nullopt, NSError::errorWithDomain(kLMRErrorDomain, -1));
}
void LMRGeneralDAO::fetchConstantsWithCompletionHandler(ConstantsCompletion completion) {
  if (completion) completion(nullptr, NSError::errorWithDomain(kLMRErrorDomain, 10));
}
void LMRGeneralDAO::fetchLocalizationStringsWithCompletionHandler(std::function<void(const NSErrorPtr &)> completion) {
  if (completion) completion(NSError::errorWithDomain(kLMRErrorDomain, -1));
}

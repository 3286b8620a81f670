#include "Network/LMRNoConnectionError.h"

#include "Foundation/NSLocalizedString.h"
#include "Network/LMRNetworkHelper.h"

LMRNoConnectionError::LMRNoConnectionError(bool errorPresentedToUser)
    : EDError(kLMRErrorDomain, LMRNoConnectionErrorCode,
              {{NSLocalizedDescriptionKey, NSLocalizedString(QStringLiteral("REACHABILITY_ERROR_TITLE"))},
               {NSLocalizedFailureReasonErrorKey, NSLocalizedString(QStringLiteral("No Internet Connection"))},
               {NSLocalizedRecoverySuggestionErrorKey, NSLocalizedString(QStringLiteral("REACHABILITY_ERROR_BODY"))}},
              errorPresentedToUser) {}

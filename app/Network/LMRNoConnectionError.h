#pragma once
// No internet connection: the teacher request sent nothing.

#include "Library/EDError.h"

class LMRNoConnectionError;
using LMRNoConnectionErrorPtr = std::shared_ptr<LMRNoConnectionError>;

inline constexpr NSInteger LMRNoConnectionErrorCode = 1000;

class LMRNoConnectionError : public EDError {
public:
  // initWithErrorPresentedToUser: — code 1000 with the localized reachability texts.
  explicit LMRNoConnectionError(bool errorPresentedToUser);
};

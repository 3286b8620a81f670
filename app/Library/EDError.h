#pragma once
// The application's error: an NSError that remembers whether the user was already shown it, so
// screens show their own alert only for errors nobody has shown yet.

#include "Foundation/NSError.h"

#include <memory>

class EDError : public NSError {
public:
  EDError(QString domain, NSInteger code, QVariantMap userInfo = {}, bool errorPresentedToUser = false)
      : NSError(std::move(domain), code, std::move(userInfo)), m_errorPresentedToUser(errorPresentedToUser) {}

  bool isErrorPresentedToUser() const { return m_errorPresentedToUser; }
  void setErrorPresentedToUser(bool value) { m_errorPresentedToUser = value; }

private:
  bool m_errorPresentedToUser = false;
};

using EDErrorPtr = std::shared_ptr<EDError>;

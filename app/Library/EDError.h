#pragma once
// The application's error: an NSError that remembers whether the user was already shown it, so
// screens show their own alert only for errors nobody has shown yet.

#include "Foundation/NSError.h"

#include <memory>

class EDError : public NSError {
public:
  EDError(QString domain, NSInteger code, QVariantMap userInfo = {}, bool errorPresentedToUser = false);
  EDError(const EDError &other);
  EDError &operator=(const EDError &) = default;
  ~EDError();

  bool isErrorPresentedToUser() const { return m_errorPresentedToUser; }
  void setErrorPresentedToUser(bool value) { m_errorPresentedToUser = value; }

  // The error as an EDError when it is one, else null. NSError has no run-time type of its own,
  // so the live EDErrors are known by address.
  static const EDError *fromError(const NSError *error);

private:
  bool m_errorPresentedToUser = false;
};

using EDErrorPtr = std::shared_ptr<EDError>;

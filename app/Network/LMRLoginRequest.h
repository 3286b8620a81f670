#pragma once
// The developer login body: a user name and a password, the password held only in memory.

#include "Foundation/NSError.h"
#include "Teacher/LMRModelObject.h"

class LMRLoginRequest;
using LMRLoginRequestPtr = std::shared_ptr<LMRLoginRequest>;

class LMRLoginRequest : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRLoginRequest)
public:
  LMRLoginRequest() = default;
  LMRLoginRequest(const QString &username, const QString &password) {
    setEnteredUsername(username);
    setPassword(password);
  }

  LMR_TEXT_PROPERTY(enteredUsername, EnteredUsername)
  LMR_TEXT_PROPERTY(password, Password)

  // "Please login to continue" (application domain, code 0) when either text is empty or blank.
  NSErrorPtr validate() const;
};

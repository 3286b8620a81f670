#pragma once
// The developer login body: a user name and a password, the password held only in memory.

#include "Foundation/NSError.h"

#include <QString>

#include <memory>

class LMRLoginRequest {
public:
  LMRLoginRequest() = default;
  LMRLoginRequest(QString username, QString password)
      : m_enteredUsername(std::move(username)), m_password(std::move(password)) {}

  // "Please login to continue" (application domain, code 0) when either text is empty or blank.
  NSErrorPtr validate() const;

  const QString &enteredUsername() const { return m_enteredUsername; }
  void setEnteredUsername(const QString &value) { m_enteredUsername = value; }
  const QString &password() const { return m_password; }
  void setPassword(const QString &value) { m_password = value; }

private:
  QString m_enteredUsername;
  QString m_password;
};

using LMRLoginRequestPtr = std::shared_ptr<LMRLoginRequest>;

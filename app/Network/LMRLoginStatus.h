#pragma once
// The login service's working record of one login; never sent. The password lives here only for
// the duration of a developer login.

#include <QString>

#include <memory>

class LMRLoginStatus {
public:
  bool needsColdStart() const { return m_needsColdStart; }
  void setNeedsColdStart(bool value) { m_needsColdStart = value; }
  bool needsNewTerms() const { return m_needsNewTerms; }
  void setNeedsNewTerms(bool value) { m_needsNewTerms = value; }
  bool isFullyLoggedIn() const { return m_isFullyLoggedIn; }
  void setIsFullyLoggedIn(bool value) { m_isFullyLoggedIn = value; }
  bool loginCancelled() const { return m_loginCancelled; }
  void setLoginCancelled(bool value) { m_loginCancelled = value; }
  bool authFailed() const { return m_authFailed; }
  void setAuthFailed(bool value) { m_authFailed = value; }
  const QString &errorMessage() const { return m_errorMessage; }
  void setErrorMessage(const QString &value) { m_errorMessage = value; }
  const QString &currentPassword() const { return m_currentPassword; }
  void setCurrentPassword(const QString &value) { m_currentPassword = value; }
  const QString &currentUsername() const { return m_currentUsername; }
  void setCurrentUsername(const QString &value) { m_currentUsername = value; }

private:
  bool m_needsColdStart = false;
  bool m_needsNewTerms = false;
  bool m_isFullyLoggedIn = false;
  bool m_loginCancelled = false;
  bool m_authFailed = false;
  QString m_errorMessage;
  QString m_currentPassword;
  QString m_currentUsername;
};

using LMRLoginStatusPtr = std::shared_ptr<LMRLoginStatus>;

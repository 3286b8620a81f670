#pragma once
// What a sign-in is for: an account to sign in again (prompt style 1 always asks the password),
// or, without one, the sign-in context that lets the user choose or create an account.

#include "Store/KSAccount.h"

#include <QtGlobal>

#include <memory>

class KSAuthenticationContext {
public:
  virtual ~KSAuthenticationContext() = default;
  static std::shared_ptr<KSAuthenticationContext> contextForSignIn() {
    return std::make_shared<KSAuthenticationContext>();
  }

  const KSAccountPtr &account() const { return m_account; }
  qint64 promptStyle() const { return m_promptStyle; }

protected:
  KSAccountPtr m_account;
  qint64 m_promptStyle = 0;
};

class KSMutableAuthenticationContext : public KSAuthenticationContext {
public:
  explicit KSMutableAuthenticationContext(KSAccountPtr account) { m_account = std::move(account); }
  void setPromptStyle(qint64 style) { m_promptStyle = style; }
};

using KSAuthenticationContextPtr = std::shared_ptr<const KSAuthenticationContext>;

#pragma once
// The store's accounts for tests of their callers: an active account and token set by the test
// (a change posts KSAccountStoreChangedNotification, as the store does), and sign-ins answered
// with the next scripted type, counted.

#include "Store/KSAccountStore.h"

#include <mutex>

namespace lumora::test {

class FakeStoreAccounts : public KSAccountStore {
public:
  using Service = KSAccountStore;

  KSAccountPtr activeAccount() const override;
  std::vector<KSAccountPtr> accounts() const override;
  void reloadAccounts() override;
  QByteArray sessionTokenForAccount(const KSAccount &account) const override;
  void authenticate(const KSAuthenticationContextPtr &context, AuthenticationCompletion completion) override;
  void signOut() override { switchTo(nullptr); }

  // Makes the account active with that token; posts the change when it is one.
  void switchTo(KSAccountPtr account, const QByteArray &token = {});
  // How the following sign-ins answer; with 3 the given account becomes active first.
  void setNextAnswer(KSAuthenticateResponseType type, KSAccountPtr account = {}, const QByteArray &token = {});
  int promptCount() const;
  int reloadCount() const;
  KSAuthenticationContextPtr lastContext() const;

private:
  mutable std::mutex m_mutex;
  KSAccountPtr m_active;
  QByteArray m_token;
  KSAuthenticateResponseType m_next = KSAuthenticateResponseTypeCancelled;
  KSAccountPtr m_nextAccount;
  QByteArray m_nextToken;
  KSAuthenticationContextPtr m_lastContext;
  int m_prompts = 0;
  int m_reloads = 0;
};

} // namespace lumora::test

#pragma once
// The substitute account store: accounts (identifier, name) and the active one in
// Library/Store/accounts.plist, each account's session token in the credential storage. A
// sign-in asks the KSAuthenticationPrompt for name and password and POSTs them to the sign-in URL
// of the store settings (only when that URL is inside the credential scope); the answer
// {"dsid", "token", "name"} makes the account active, a refusal (401, 403) asks again with the
// store's "error" text. Passwords are never stored.

#include "Store/KSAccountStore.h"

#include <mutex>

class KSLocalAccountStore final : public KSAccountStore {
public:
  KSLocalAccountStore();

  KSAccountPtr activeAccount() const override;
  std::vector<KSAccountPtr> accounts() const override;
  void reloadAccounts() override;
  QByteArray sessionTokenForAccount(const KSAccount &account) const override;
  void authenticate(const KSAuthenticationContextPtr &context, AuthenticationCompletion completion) override;
  void signOut() override;

  static const QString kCredentialService;

private:
  void load();                                // under the lock
  [[nodiscard]] bool save(NSErrorPtr *error); // under the lock
  // Asks the prompt (with the store's reason for refusing the last answer) and signs in with
  // what the user gave; cancelling completes the sign-in as cancelled.
  void ask(const QString &name, const QString &message, AuthenticationCompletion completion);
  void signIn(const QString &name, const QString &password, AuthenticationCompletion completion);
  void signedIn(const QByteArray &answer, AuthenticationCompletion completion);
  // Makes `account` the active one; posts the change outside the lock when it is one.
  void activate(const KSAccountPtr &account);

  mutable std::mutex m_mutex;
  std::vector<KSAccountPtr> m_accounts;
  KSAccountPtr m_active;
};

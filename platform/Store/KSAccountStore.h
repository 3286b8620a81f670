#pragma once
// The store's accounts: the active one (nil when signed out), its session token, sign-in and
// reload. A platform service (ServiceRegistry): the substitute keeps accounts in
// Library/Store/accounts.plist and session tokens in the credential storage; tests install a fake.
// "KSAccountStoreChangedNotification" is posted, object the store, whenever the active account
// changes, on the thread that changed it. Safe from any thread.

#include "Foundation/NSError.h"
#include "Store/KSAccount.h"
#include "Store/KSAuthenticationContext.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

inline const QString KSAccountStoreChangedNotification = QStringLiteral("KSAccountStoreChangedNotification");

// authenticateResponseType values.
enum KSAuthenticateResponseType : qint64 {
  KSAuthenticateResponseTypeFailed = 0,
  KSAuthenticateResponseTypeCancelled = 1,
  KSAuthenticateResponseTypeSignedIn = 3,
};

class KSAccountStore : public std::enable_shared_from_this<KSAccountStore> {
public:
  using AuthenticationCompletion =
      std::function<void(KSAuthenticateResponseType type, const KSAccountPtr &account, const NSErrorPtr &error)>;

  virtual ~KSAccountStore() = default;
  static std::shared_ptr<KSAccountStore> makeSubstitute();
  static std::shared_ptr<KSAccountStore> defaultStore();

  virtual KSAccountPtr activeAccount() const = 0;
  virtual std::vector<KSAccountPtr> accounts() const = 0;
  // Reads the accounts again; a changed active account posts the notification.
  virtual void reloadAccounts() = 0;
  // The session token of the active account the requests carry; empty when there is none.
  virtual QByteArray sessionTokenForAccount(const KSAccount &account) const = 0;
  // Signs in as the context says; `completion` runs once, on the store thread.
  virtual void authenticate(const KSAuthenticationContextPtr &context, AuthenticationCompletion completion) = 0;
  virtual void signOut() = 0;
};

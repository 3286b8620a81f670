#include "EDDeveloperSignIn.h"

#include "Foundation/NSLog.h"
#include "Foundation/dispatch.h"
#include "Services/ServiceRegistry.h"
#include "Store/KSAccount.h"
#include "Store/KSAccountStore.h"
#include "Store/KSAuthenticationContext.h"
#include "Store/KSAuthenticationPrompt.h"

namespace {
// Answers the one sign-in with the given credentials; a second ask (the store refused them)
// cancels, so that a wrong password ends the sign-in instead of looping.
class EDDeveloperSignIn_Prompt final : public KSAuthenticationPrompt {
public:
  EDDeveloperSignIn_Prompt(QString name, QString password) : m_name(std::move(name)), m_password(std::move(password)) {}
  void promptForCredentials(const QString &, const QString &message, Completion completion) override {
    if (m_asked || !message.isEmpty()) {
      completion(std::nullopt);
      return;
    }
    m_asked = true;
    completion(KSAuthenticationCredentials{m_name, m_password});
    m_password.clear();
  }

private:
  QString m_name, m_password;
  bool m_asked = false;
};
} // namespace

void EDDeveloperSignIn(const QString &accountName, const QString &password, std::function<void(bool)> done) {
  const auto store = KSAccountStore::defaultStore();
  if (const auto active = store->activeAccount(); active && active->accountName() == accountName) {
    dispatch_async(dispatch_get_main_queue(), [done] { done(true); });
    return;
  }
  const auto previous = platform::ServiceRegistry::service<KSAuthenticationPrompt>();
  platform::ServiceRegistry::install<KSAuthenticationPrompt>(
      std::make_shared<EDDeveloperSignIn_Prompt>(accountName, password));
  store->authenticate(
      KSAuthenticationContext::contextForSignIn(),
      [previous, accountName, done](KSAuthenticateResponseType type, const KSAccountPtr &, const NSErrorPtr &) {
        const bool signedIn = type == KSAuthenticateResponseTypeSignedIn;
        dispatch_async(dispatch_get_main_queue(), [previous, accountName, done, signedIn] {
          platform::ServiceRegistry::install<KSAuthenticationPrompt>(previous);
          NSLog(signedIn ? QStringLiteral("Developer sign-in: %@ is signed in")
                         : QStringLiteral("Developer sign-in: %@ could not sign in"),
                accountName);
          done(signedIn);
        });
      });
}

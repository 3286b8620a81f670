#include "Network/LMRQxAuthTokenStorage.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"
#include "Services/Credentials/CredentialStorage.h"
#include "Services/ServiceRegistry.h"

namespace {

QString service() { return NSBundle::mainBundle()->bundleIdentifier(); }

} // namespace

QString LMRQxAuthTokenStorage::storedToken() {
  const auto store = platform::ServiceRegistry::service<platform::CredentialStorage>();
  // Failures are logged by the store; a token that stays in the plain preference is tried again next time.
  if (!platform::moveSecretFromUserDefaults(*NSUserDefaults::standardUserDefaults(), kLMRQxAuthTokenKey, *store,
                                            service(), kLMRQxAuthTokenKey))
    return QString();
  const auto token = store->secretForItem(service(), kLMRQxAuthTokenKey);
  return token && !token->isEmpty() ? QString::fromUtf8(*token) : QString();
}

bool LMRQxAuthTokenStorage::setStoredToken(const QString &token) {
  if (!platform::ServiceRegistry::service<platform::CredentialStorage>()->setSecretForItem(token.toUtf8(), service(),
                                                                                           kLMRQxAuthTokenKey))
    return false;
  // A stale plain copy must not outlive the token that replaced it.
  const NSUserDefaultsPtr defaults = NSUserDefaults::standardUserDefaults();
  if (defaults->objectForKey(kLMRQxAuthTokenKey).isValid()) defaults->removeObjectForKey(kLMRQxAuthTokenKey);
  return true;
}

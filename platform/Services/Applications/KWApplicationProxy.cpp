#include "Services/Applications/KWApplicationProxy.h"

#include "Services/Applications/ApplicationRegistry.h"
#include "Services/ServiceRegistry.h"

std::shared_ptr<KWApplicationProxy> KWApplicationProxy::applicationProxyForIdentifier(const QString &bundleIdentifier) {
  if (bundleIdentifier.isEmpty()) return nullptr;
  return std::make_shared<KWApplicationProxy>(bundleIdentifier);
}

bool KWApplicationProxy::isInstalled() const {
  return platform::ServiceRegistry::service<platform::ApplicationRegistry>()
      ->applicationForBundleIdentifier(m_bundleIdentifier)
      .has_value();
}

#include "Services/Applications/KISoftwareMap.h"

#include "Services/Applications/ApplicationRegistry.h"
#include "Services/ServiceRegistry.h"

std::shared_ptr<KISoftwareMapEntry> KISoftwareMap::applicationForBundleIdentifier(const QString &bundleIdentifier) {
  const auto app = platform::ServiceRegistry::service<platform::ApplicationRegistry>()->applicationForBundleIdentifier(
      bundleIdentifier);
  if (!app) return nullptr;
  return std::make_shared<KISoftwareMapEntry>(app->bundleIdentifier, app->shortVersion);
}

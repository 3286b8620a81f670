#include "Services/Applications/KHHomeScreenServices.h"

#include "Services/Applications/ApplicationRegistry.h"
#include "Services/ServiceRegistry.h"

namespace {
std::shared_ptr<platform::ApplicationRegistry> registry() {
  return platform::ServiceRegistry::service<platform::ApplicationRegistry>();
}
} // namespace

int KHLaunchApplicationWithIdentifier(const QString &bundleIdentifier, bool suspended) {
  return registry()->launchApplication(bundleIdentifier, suspended) ? kKHLaunchSucceeded
                                                                    : kKHLaunchErrorUnknownApplication;
}

QString KHCopyLocalizedApplicationNameForDisplayIdentifier(const QString &bundleIdentifier) {
  const auto app = registry()->applicationForBundleIdentifier(bundleIdentifier);
  if (!app) return QString();
  return app->displayName.isEmpty() ? app->bundleIdentifier : app->displayName;
}

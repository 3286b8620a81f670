#include "Shell/EDRestrictions.h"

#include "Services/Restrictions/RestrictionsService.h"
#include "Services/ServiceRegistry.h"

namespace {

bool allowed(const QString &restriction) {
  return platform::ServiceRegistry::service<platform::RestrictionsService>()->valueForRestriction(restriction) ==
         platform::kRestrictionAllowed;
}

} // namespace

bool EDExplicitContentAllowed() { return allowed(platform::kRestrictionExplicitContent); }
bool EDAppInstallationAllowed() { return allowed(platform::kRestrictionAppInstallation); }
bool EDBookstoreAllowed() { return allowed(platform::kRestrictionBookstore); }

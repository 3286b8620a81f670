#include "Shell/EDRestrictions.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::shared_ptr<EDRestrictionsSource> g_source;

bool allowed(const QString &restriction) {
  std::shared_ptr<EDRestrictionsSource> source;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    source = g_source;
  }
  return !source || source->valueForRestriction(restriction) == 1;
}

} // namespace

void EDSetRestrictionsSource(std::shared_ptr<EDRestrictionsSource> source) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_source = std::move(source);
}

bool EDExplicitContentAllowed() { return allowed(kEDRestrictionExplicitContent); }
bool EDAppInstallationAllowed() { return allowed(kEDRestrictionAppInstallation); }
bool EDBookstoreAllowed() { return allowed(kEDRestrictionBookstore); }

#include "Accessibility/EDAccessibilityLocalizedString.h"

#include "Accessibility/QVAccessibilityUtilities.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLocalizedString.h"

#include <mutex>

namespace {
struct Lookup {
  std::mutex mutex;
  ED::AccessibilityStringLookup lookup;
};
Lookup &accessibilityLookup() {
  static Lookup instance;
  return instance;
}
} // namespace

QString EDAccessibilityLocalizedString(const QString &key) {
  ED::AccessibilityStringLookup lookup;
  {
    auto &l = accessibilityLookup();
    std::lock_guard lock(l.mutex);
    lookup = l.lookup;
  }
  if (lookup) return lookup(key);
  const NSBundlePtr bundle = NSBundle::mainBundle();
  if (!bundle) return {};
  return QVAccessibilityTableText(key,
                                  NSBundleLocalizedStringForKey(*bundle, key, {}, QStringLiteral("OstraneAccessibility")));
}

void ED::setAccessibilityStringLookup(AccessibilityStringLookup lookup) {
  auto &l = accessibilityLookup();
  std::lock_guard lock(l.mutex);
  l.lookup = std::move(lookup);
}

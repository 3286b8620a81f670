#include "Accessibility/EDAccessibilityLocalizedString.h"

#include "Accessibility/QVAccessibilityUtilities.h"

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
  return lookup ? lookup(key) : QVAccessibilityStringFromTable(QStringLiteral("OstraneAccessibility"), key);
}

void ED::setAccessibilityStringLookup(AccessibilityStringLookup lookup) {
  auto &l = accessibilityLookup();
  std::lock_guard lock(l.mutex);
  l.lookup = std::move(lookup);
}

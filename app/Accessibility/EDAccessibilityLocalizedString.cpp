#include "Accessibility/EDAccessibilityLocalizedString.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<QString(const QString &)> &EDAccessibilityLocalizedString_lookup() {
  static QVRegisteredHook<QString(const QString &)> hook(
      QStringLiteral("Accessibility strings: no accessibility layer registered; labels stay empty"));
  return hook;
}
} // namespace

QString EDAccessibilityLocalizedString(const QString &key) {
  const ED::AccessibilityStringLookup lookup = EDAccessibilityLocalizedString_lookup().get();
  return lookup ? lookup(key) : QString();
}

void ED::setAccessibilityStringLookup(AccessibilityStringLookup lookup) {
  EDAccessibilityLocalizedString_lookup().set(std::move(lookup));
}

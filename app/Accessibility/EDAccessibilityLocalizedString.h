#pragma once
// Texts of the application's accessibility strings table ("OstraneAccessibility"), by key. The
// accessibility layer registers the lookup; until then every key answers nil (logged once), as
// a key missing from the table does.

#include <QString>

#include <functional>

// The text for the key; a null string when the table has no entry for it.
QString EDAccessibilityLocalizedString(const QString &key);

namespace ED {
using AccessibilityStringLookup = std::function<QString(const QString &key)>;
// An empty lookup unregisters.
void setAccessibilityStringLookup(AccessibilityStringLookup lookup);
} // namespace ED

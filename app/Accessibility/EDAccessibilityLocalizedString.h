#pragma once
// Texts of the application's accessibility strings table ("OstraneAccessibility"), by key; a key
// the table lacks answers nil.

#include <QString>

#include <functional>

// The text for the key; a null string when the table has no entry for it.
QString EDAccessibilityLocalizedString(const QString &key);

namespace ED {
using AccessibilityStringLookup = std::function<QString(const QString &key)>;
// Answers the keys in place of the table (tests that show keys rather than texts); an empty
// lookup puts the table back.
void setAccessibilityStringLookup(AccessibilityStringLookup lookup);
} // namespace ED

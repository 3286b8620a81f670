#pragma once
// The home screen's services: launching an installed application and naming one. Launches are
// made through the application registry, which records and announces them; nothing is run.

#include <QString>

inline constexpr int kKHLaunchSucceeded = 0;
inline constexpr int kKHLaunchErrorUnknownApplication = 7;

// kKHLaunchSucceeded when the application is installed and the launch was made;
// kKHLaunchErrorUnknownApplication otherwise.
int KHLaunchApplicationWithIdentifier(const QString &bundleIdentifier, bool suspended);
// The name shown for an installed application (its bundle identifier when the registry knows no
// display name); null for an application that is not installed.
QString KHCopyLocalizedApplicationNameForDisplayIdentifier(const QString &bundleIdentifier);

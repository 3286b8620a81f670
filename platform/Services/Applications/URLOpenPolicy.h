#pragma once
// The one list of URLs the system opens when asked (UIApplication::openURL, the workspace's
// openSensitiveURL), by scheme, case ignored:
// - http, https, mailto: the desktop (its browser or mail program);
// - lmr-nav, cvms-lumora, cvms-lumoras: this application's own places, through the handler the
//   shell registers for the scheme; until it has, nothing opens them;
// - vivoridu: never opened: its loads are answered inside the process by its URL protocol, so a
//   web view asking about its own page (with that base) loads it itself;
// - prefs: the device's settings (the application registry records it);
// - the scheme of an installed application: that application (recorded by the registry);
// - anything else (file, javascript, data, a URL without a scheme, any unknown scheme): refused,
//   one log line per refused open.

#include "Foundation/NSURL.h"

#include <QString>

#include <functional>

namespace platform {

enum class URLOpenRoute {
  Refused,
  Desktop,
  InProcess,
  Settings,
  Application,
};

// The route the URL's scheme takes; Application when an installed application claims it.
URLOpenRoute routeForURL(const NSURL &url);
// The schemes an installed application may not claim: every scheme the list above decides.
bool isSchemeReservedBySystem(const QString &scheme);

// Whether openURLUnderPolicy would hand the URL on (in-process: a handler is registered).
bool canOpenURLUnderPolicy(const NSURL &url);
// True when the URL was handed to its destination and that took it.
bool openURLUnderPolicy(const NSURL &url);

using URLOpenHandler = std::function<bool(const NSURL &url)>;
// Where http, https and mailto URLs go; null puts the desktop back (QDesktopServices). Tests
// install a recorder.
void setDesktopURLOpener(URLOpenHandler opener);
// The shell's handler for one of its own schemes (lmr-nav, cvms-lumora, cvms-lumoras); null
// removes it. False, logged, for any other scheme.
bool setInProcessURLHandler(const QString &scheme, URLOpenHandler handler);
// Forgets the in-process handlers and puts the desktop back.
void resetURLOpenHandlers();

// The web scheme a store link is read with when it becomes a web page: "https" for
// "cvms-lumoras", "http" for "cvms-lumora" (exact, as the shell compares them); null otherwise.
QString webSchemeForStoreScheme(const QString &scheme);

} // namespace platform

#include "Services/Applications/URLOpenPolicy.h"

#include "Foundation/NSLog.h"
#include "Services/Applications/ApplicationRegistry.h"
#include "Services/ServiceRegistry.h"

#include <QDesktopServices>
#include <QHash>

#include <mutex>

namespace platform {

namespace {

const QString kStoreScheme = QStringLiteral("cvms-lumora");
const QString kSecureStoreScheme = QStringLiteral("cvms-lumoras");

const QHash<QString, URLOpenRoute> &fixedRoutes() {
  static const QHash<QString, URLOpenRoute> routes{
      {QStringLiteral("http"), URLOpenRoute::Desktop},
      {QStringLiteral("https"), URLOpenRoute::Desktop},
      {QStringLiteral("mailto"), URLOpenRoute::Desktop},
      {QStringLiteral("lmr-nav"), URLOpenRoute::InProcess},
      {kStoreScheme, URLOpenRoute::InProcess},
      {kSecureStoreScheme, URLOpenRoute::InProcess},
      {QStringLiteral("prefs"), URLOpenRoute::Settings},
      // Loaded in-process by its URL protocol, never opened.
      {QStringLiteral("vivoridu"), URLOpenRoute::Refused},
      {QStringLiteral("file"), URLOpenRoute::Refused},
      {QStringLiteral("javascript"), URLOpenRoute::Refused},
      {QStringLiteral("data"), URLOpenRoute::Refused},
  };
  return routes;
}

struct Handlers {
  std::mutex mutex;
  URLOpenHandler desktop;
  QHash<QString, URLOpenHandler> inProcess;
};

Handlers &handlers() {
  static Handlers h;
  return h;
}

URLOpenHandler desktopOpener() {
  std::lock_guard lock(handlers().mutex);
  if (handlers().desktop) return handlers().desktop;
  return [](const NSURL &url) { return QDesktopServices::openUrl(url.toQUrl()); };
}

URLOpenHandler inProcessHandler(const QString &scheme) {
  std::lock_guard lock(handlers().mutex);
  return handlers().inProcess.value(scheme);
}

std::shared_ptr<ApplicationRegistry> applications() { return ServiceRegistry::service<ApplicationRegistry>(); }

// The URL itself may carry a token: only its scheme is named.
bool refuse(const NSURL &url, const char *why) {
  NSLogString(QStringLiteral("Not opening a URL of the scheme \"%1\": %2").arg(url.scheme(), QLatin1String(why)));
  return false;
}

} // namespace

URLOpenRoute routeForURL(const NSURL &url) {
  const QString scheme = url.scheme().toLower();
  if (scheme.isEmpty()) return URLOpenRoute::Refused;
  const auto fixed = fixedRoutes().constFind(scheme);
  if (fixed != fixedRoutes().cend()) return *fixed;
  return applications()->applicationForURLScheme(scheme) ? URLOpenRoute::Application : URLOpenRoute::Refused;
}

bool isSchemeReservedBySystem(const QString &scheme) { return fixedRoutes().contains(scheme.toLower()); }

bool canOpenURLUnderPolicy(const NSURL &url) {
  switch (routeForURL(url)) {
  case URLOpenRoute::Refused: return false;
  case URLOpenRoute::InProcess: return bool(inProcessHandler(url.scheme().toLower()));
  case URLOpenRoute::Desktop:
  case URLOpenRoute::Settings:
  case URLOpenRoute::Application: return true;
  }
  return false;
}

bool openURLUnderPolicy(const NSURL &url) {
  switch (routeForURL(url)) {
  case URLOpenRoute::Refused: return refuse(url, "not a scheme this system opens");
  case URLOpenRoute::Desktop:
    if (desktopOpener()(url)) return true;
    return refuse(url, "the desktop did not open it");
  case URLOpenRoute::InProcess: {
    const auto handler = inProcessHandler(url.scheme().toLower());
    if (!handler) return refuse(url, "no part of the application handles it yet");
    return handler(url);
  }
  case URLOpenRoute::Settings: return applications()->openSettingsURL(url.absoluteString());
  case URLOpenRoute::Application: return applications()->openURL(url.absoluteString());
  }
  return false;
}

void setDesktopURLOpener(URLOpenHandler opener) {
  std::lock_guard lock(handlers().mutex);
  handlers().desktop = std::move(opener);
}

bool setInProcessURLHandler(const QString &scheme, URLOpenHandler handler) {
  const QString lower = scheme.toLower();
  if (fixedRoutes().value(lower, URLOpenRoute::Refused) != URLOpenRoute::InProcess) {
    NSLogString(
        QStringLiteral("No in-process handler for the scheme \"%1\": the system does not open it here").arg(scheme));
    return false;
  }
  std::lock_guard lock(handlers().mutex);
  if (handler)
    handlers().inProcess.insert(lower, std::move(handler));
  else
    handlers().inProcess.remove(lower);
  return true;
}

void resetURLOpenHandlers() {
  std::lock_guard lock(handlers().mutex);
  handlers().desktop = nullptr;
  handlers().inProcess.clear();
}

QString webSchemeForStoreScheme(const QString &scheme) {
  if (scheme == kSecureStoreScheme) return QStringLiteral("https");
  if (scheme == kStoreScheme) return QStringLiteral("http");
  return QString();
}

} // namespace platform

#include "Services/ContentCache/ContentCacheLocatorService.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSURLComponents.h"
#include "Foundation/dispatch.h"
#include "Services/DeviceSettings.h"

#include <QNetworkInterface>

namespace platform {

namespace {

bool isWebScheme(const QString &scheme) {
  return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
         scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

} // namespace

std::shared_ptr<ContentCacheLocatorService> ContentCacheLocatorService::makeSubstitute() {
  return std::make_shared<DeviceSettingsContentCacheLocator>();
}

NSURL DeviceSettingsContentCacheLocator::cacheURLForSourceURL(const NSURL &sourceURL, const QString &server) {
  const auto named = NSURLComponents::componentsWithString(QStringLiteral("http://%1/").arg(server.trimmed()));
  // Only a bare host and port: a setting cannot add a user, a path or a query.
  if (!named || named->host().isEmpty() || !named->port() || !named->percentEncodedUser().isEmpty() ||
      named->percentEncodedPath() != QLatin1String("/") || !named->percentEncodedQuery().isNull() ||
      !named->percentEncodedFragment().isNull())
    return {};
  auto source = NSURLComponents::componentsWithURL(sourceURL, true);
  if (!source || !isWebScheme(source->scheme()) || source->host().isEmpty()) return {};
  source->setScheme(QStringLiteral("http"));
  source->setPercentEncodedUser({});
  source->setPercentEncodedPassword({});
  source->setPercentEncodedHost(named->percentEncodedHost());
  source->setPort(named->port());
  source->setPercentEncodedFragment({});
  return source->URL();
}

void DeviceSettingsContentCacheLocator::locateCacheURLForSourceURL(const NSURL &sourceURL, double timeout,
                                                                   Callback callback) {
  (void)timeout; // answered at once
  if (!callback) return;
  const QVariant setting = readDeviceSettings().value(kContentCacheServerSetting);
  NSURL cacheURL;
  if (setting.isValid()) {
    cacheURL = cacheURLForSourceURL(sourceURL, setting.toString());
    if (cacheURL.isNil() && isWebScheme(sourceURL.scheme())) {
      static std::once_flag told;
      std::call_once(told, [] {
        NSLogString(
            QStringLiteral("DeviceSettings: %1 is no host:port; no caching server").arg(kContentCacheServerSetting));
      });
    }
  }
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [callback = std::move(callback), cacheURL] { callback(cacheURL, nullptr); });
}

std::optional<std::vector<NetworkInterfaceAddress>>
DeviceSettingsContentCacheLocator::networkInterfaceAddresses() const {
  std::vector<NetworkInterfaceAddress> addresses;
  const auto interfaces = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface &interface : interfaces) {
    for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
      QHostAddress ip = entry.ip();
      if (ip.isNull()) continue;
      const bool v4 = ip.protocol() == QAbstractSocket::IPv4Protocol;
      ip.setScopeId({});
      addresses.push_back({interface.name(), v4 ? 4 : 6, ip.toString()});
    }
  }
  return addresses;
}

} // namespace platform

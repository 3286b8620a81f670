#pragma once
// The device's locator of caching servers on its network: for a download's source URL, the URL of
// the same content on a caching server, or none. Also lists the device's interface addresses, the
// local address a caching server is chosen by.

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Device setting naming the caching server of the substitute: "host:port" (an IPv6 literal in
// brackets); no setting, no server.
inline const QString kContentCacheServerSetting = QStringLiteral("contentCache.server");

struct NetworkInterfaceAddress {
  QString interfaceName;
  int family = 4;  // 4 or 6
  QString address; // canonical text, without a scope ("fe80::1", "192.168.1.4")
};

class ContentCacheLocatorService {
public:
  // Once, on a thread of the service's own: the cache URL (nil for none) and an error (nil for none).
  using Callback = std::function<void(const NSURL &cacheURL, const NSErrorPtr &error)>;

  virtual ~ContentCacheLocatorService() = default;
  static std::shared_ptr<ContentCacheLocatorService> makeSubstitute();

  // Answers within `timeout` seconds of the one clock.
  virtual void locateCacheURLForSourceURL(const NSURL &sourceURL, double timeout, Callback callback) = 0;
  // In the system's order; nothing when the list cannot be read.
  virtual std::optional<std::vector<NetworkInterfaceAddress>> networkInterfaceAddresses() const = 0;
};

// The substitute: the server the device settings name, for every http(s) source URL; it is asked
// nothing, so it answers at once. The interfaces are those of this machine.
class DeviceSettingsContentCacheLocator final : public ContentCacheLocatorService {
public:
  void locateCacheURLForSourceURL(const NSURL &sourceURL, double timeout, Callback callback) override;
  std::optional<std::vector<NetworkInterfaceAddress>> networkInterfaceAddresses() const override;

  // The source URL on the named server: scheme http, the setting's host and port, the source's
  // path and query. Nil for a setting that is no host:port or a source that is no http(s) URL.
  static NSURL cacheURLForSourceURL(const NSURL &sourceURL, const QString &server);
};

} // namespace platform

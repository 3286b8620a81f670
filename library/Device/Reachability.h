#pragma once
// Reachability of one network target (a host name, an IPv4 address, the default route or the
// link-local network) over the platform's reachability targets. Once its notifier is started, it
// posts kNetworkReachabilityChangedNotification on every change, on the thread it was started on.

#include "Runtime/QVFactoryToken.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <QString>

#include <netinet/in.h>

#include <cstdint>
#include <memory>

using NetworkStatus = std::int32_t;
enum : NetworkStatus {
  NotReachable = 0,
  ReachableViaWiFi = 1,
  ReachableViaWWAN = 2,
};

inline const QString kNetworkReachabilityChangedNotification =
    QStringLiteral("kNetworkReachabilityChangedNotification");

class Reachability;
using ReachabilityPtr = std::shared_ptr<Reachability>;

class Reachability : public std::enable_shared_from_this<Reachability> {
  using Token = QVFactoryToken<Reachability>;

public:
  // Each answers a new monitor, or null when the platform cannot create the target.
  static ReachabilityPtr reachabilityWithHostName(const QString &hostName);
  static ReachabilityPtr reachabilityWithAddress(const sockaddr_in &hostAddress);
  // The default route (0.0.0.0).
  static ReachabilityPtr reachabilityForInternetConnection();
  // The link-local network (169.254.0.0).
  static ReachabilityPtr reachabilityForLocalWiFi();

  Reachability(Token, SCNetworkReachabilityRef target);
  ~Reachability();
  Reachability(const Reachability &) = delete;
  Reachability &operator=(const Reachability &) = delete;

  // Changes are delivered on the current thread's run loop from now on.
  bool startNotifier();
  // Stops the deliveries to the run loop the notifier was started on, from any thread.
  void stopNotifier();

  NetworkStatus currentReachabilityStatus() const;
  bool connectionRequired() const;

  NetworkStatus networkStatusForFlags(SCNetworkReachabilityFlags flags) const;
  NetworkStatus localWiFiStatusForFlags(SCNetworkReachabilityFlags flags) const;

private:
  static void reachabilityCallback(const std::weak_ptr<Reachability> &info);

  SCNetworkReachabilityRef m_reachabilityRef;
  // Where the notifier delivers; never looked up again, so stopping needs no thread state (it may
  // happen at exit, after the thread's own has gone).
  std::weak_ptr<NSRunLoop> m_notifierRunLoop;
  bool m_alwaysReturnLocalWiFiStatus = false;
};

#include "Reachability.h"

#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"

#include <arpa/inet.h>

#include <utility>

ReachabilityPtr Reachability::reachabilityWithHostName(const QString &hostName) {
  auto target = SCNetworkReachability::createWithName(QString::fromUtf8(hostName.toUtf8()));
  return target ? std::make_shared<Reachability>(Token{}, std::move(target)) : nullptr;
}

ReachabilityPtr Reachability::reachabilityWithAddress(const sockaddr_in &hostAddress) {
  if (hostAddress.sin_family != AF_INET) return nullptr;
  auto target = SCNetworkReachability::createWithAddress(ntohl(hostAddress.sin_addr.s_addr));
  return target ? std::make_shared<Reachability>(Token{}, std::move(target)) : nullptr;
}

ReachabilityPtr Reachability::reachabilityForInternetConnection() {
  sockaddr_in zeroAddress{};
  zeroAddress.sin_family = AF_INET;
  return reachabilityWithAddress(zeroAddress);
}

ReachabilityPtr Reachability::reachabilityForLocalWiFi() {
  sockaddr_in localWiFiAddress{};
  localWiFiAddress.sin_family = AF_INET;
  localWiFiAddress.sin_addr.s_addr = htonl(0xA9FE0000u); // 169.254.0.0
  auto monitor = reachabilityWithAddress(localWiFiAddress);
  if (monitor) monitor->m_alwaysReturnLocalWiFiStatus = true;
  return monitor;
}

Reachability::Reachability(Token, SCNetworkReachabilityRef target) : m_reachabilityRef(std::move(target)) {}

Reachability::~Reachability() {
  stopNotifier();
  // The target may outlive this object (or the notifier may have been started on another
  // thread): make sure it never calls back into a monitor that is gone.
  if (m_reachabilityRef) (void)m_reachabilityRef->setCallback(nullptr);
}

void Reachability::reachabilityCallback(const std::weak_ptr<Reachability> &info) {
  auto monitor = info.lock();
  NSCAssert(monitor != nullptr, "info was NULL in ReachabilityCallback");
  NSNotificationCenter::defaultCenter()->postNotificationName(kNetworkReachabilityChangedNotification, monitor);
}

bool Reachability::startNotifier() {
  if (!m_reachabilityRef) return false;
  std::weak_ptr<Reachability> info = weak_from_this();
  if (!m_reachabilityRef->setCallback(
          [info](const SCNetworkReachabilityRef &, SCNetworkReachabilityFlags) { reachabilityCallback(info); }))
    return false;
  const NSRunLoopPtr runLoop = NSRunLoop::currentRunLoop();
  if (!m_reachabilityRef->scheduleWithRunLoop(runLoop, NSDefaultRunLoopMode)) return false;
  m_notifierRunLoop = runLoop;
  return true;
}

void Reachability::stopNotifier() {
  const NSRunLoopPtr runLoop = std::exchange(m_notifierRunLoop, {}).lock();
  if (m_reachabilityRef && runLoop) (void)m_reachabilityRef->unscheduleFromRunLoop(runLoop, NSDefaultRunLoopMode);
}

NetworkStatus Reachability::localWiFiStatusForFlags(SCNetworkReachabilityFlags flags) const {
  const SCNetworkReachabilityFlags both = kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsDirect;
  return (flags & both) == both ? ReachableViaWiFi : NotReachable;
}

NetworkStatus Reachability::networkStatusForFlags(SCNetworkReachabilityFlags flags) const {
  if (!(flags & kSCNetworkReachabilityFlagsReachable)) return NotReachable;
  if (flags & kSCNetworkReachabilityFlagsIsWWAN) return ReachableViaWWAN;
  if (!(flags & kSCNetworkReachabilityFlagsConnectionRequired)) return ReachableViaWiFi;
  const bool automatic =
      flags & (kSCNetworkReachabilityFlagsConnectionOnDemand | kSCNetworkReachabilityFlagsConnectionOnTraffic);
  if (automatic && !(flags & kSCNetworkReachabilityFlagsInterventionRequired)) return ReachableViaWiFi;
  return NotReachable;
}

NetworkStatus Reachability::currentReachabilityStatus() const {
  NSAssert(m_reachabilityRef != nullptr, "currentNetworkStatus called with NULL SCNetworkReachabilityRef");
  SCNetworkReachabilityFlags flags = 0;
  if (!m_reachabilityRef->getFlags(&flags)) return NotReachable;
  return m_alwaysReturnLocalWiFiStatus ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

bool Reachability::connectionRequired() const {
  NSAssert(m_reachabilityRef != nullptr, "connectionRequired called with NULL reachabilityRef");
  SCNetworkReachabilityFlags flags = 0;
  if (!m_reachabilityRef->getFlags(&flags)) return false;
  return flags & kSCNetworkReachabilityFlagsConnectionRequired;
}

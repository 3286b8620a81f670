#pragma once
// Network reachability targets. Every target answers from one process-wide network status
// (0 not reachable, 1 reachable by WiFi or another non-cellular link, 2 reachable by WWAN), which
// follows the system's network information where Qt offers it and which tests set directly.

#include "Foundation/NSRunLoop.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using SCNetworkReachabilityFlags = std::uint32_t;
enum : SCNetworkReachabilityFlags {
  kSCNetworkReachabilityFlagsTransientConnection = 1u << 0,
  kSCNetworkReachabilityFlagsReachable = 1u << 1,
  kSCNetworkReachabilityFlagsConnectionRequired = 1u << 2,
  kSCNetworkReachabilityFlagsConnectionOnTraffic = 1u << 3,
  kSCNetworkReachabilityFlagsInterventionRequired = 1u << 4,
  kSCNetworkReachabilityFlagsConnectionOnDemand = 1u << 5,
  kSCNetworkReachabilityFlagsIsLocalAddress = 1u << 16,
  kSCNetworkReachabilityFlagsIsDirect = 1u << 17,
  kSCNetworkReachabilityFlagsIsWWAN = 1u << 18,
};

class SCNetworkReachability;
using SCNetworkReachabilityRef = std::shared_ptr<SCNetworkReachability>;

class SCNetworkReachability : public std::enable_shared_from_this<SCNetworkReachability> {
public:
  using Callback = std::function<void(const SCNetworkReachabilityRef &target, SCNetworkReachabilityFlags flags)>;

  // Null for an empty host name or one that is not a valid name.
  static SCNetworkReachabilityRef createWithName(const QString &hostName);
  // An IPv4 address in host byte order; 169.254.0.0/16 is the link-local network.
  static SCNetworkReachabilityRef createWithAddress(std::uint32_t ipv4Address);
  ~SCNetworkReachability();

  bool getFlags(SCNetworkReachabilityFlags *flags) const;
  // The callback runs on the run loop the target is scheduled on, after each change of status.
  bool setCallback(Callback callback);
  bool scheduleWithRunLoop(const NSRunLoopPtr &runLoop, const QString &mode = NSDefaultRunLoopMode);
  bool unscheduleFromRunLoop(const NSRunLoopPtr &runLoop, const QString &mode = NSDefaultRunLoopMode);

  // The flags a target of this kind shows for a network status.
  SCNetworkReachabilityFlags flagsForStatus(int status) const;

private:
  SCNetworkReachability() = default;
  void statusChanged(int status);

  bool m_linkLocal = false;
  mutable std::mutex m_mutex;
  Callback m_callback;
  NSRunLoopPtr m_runLoop;
  std::uint64_t m_observer = 0;
};

namespace platform {
// 0, 1 or 2, as above.
int currentNetworkStatus();
// Tests (and the settings of a development build): the status from now on, no longer following
// the system; observers are told when it changes.
void setNetworkStatus(int status);
std::uint64_t addNetworkStatusObserver(std::function<void(int status)> observer);
void removeNetworkStatusObserver(std::uint64_t token);
} // namespace platform

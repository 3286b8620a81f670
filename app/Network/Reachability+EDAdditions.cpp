#include "Network/Reachability+EDAdditions.h"

#include "Foundation/NSLog.h"

namespace ED {

ReachabilityPtr sharedReachability() {
  // Kept for the whole process and never destroyed: the run loops it reports to may already be
  // gone when static objects are torn down at exit.
  static const ReachabilityPtr *shared = [] {
    ReachabilityPtr monitor = Reachability::reachabilityForInternetConnection();
    if (!monitor)
      NSLogString("Reachability: no monitor of the internet connection");
    else if (!monitor->startNotifier())
      NSLogString("Reachability: the monitor of the internet connection did not start");
    return new ReachabilityPtr(std::move(monitor));
  }();
  return *shared;
}

} // namespace ED

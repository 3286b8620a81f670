#include "Network/Reachability+EDAdditions.h"

#include <QDebug>

namespace ED {

ReachabilityPtr sharedReachability() {
  static const ReachabilityPtr shared = [] {
    ReachabilityPtr monitor = Reachability::reachabilityForInternetConnection();
    if (!monitor)
      qWarning() << "Reachability: no monitor of the internet connection";
    else if (!monitor->startNotifier())
      qWarning() << "Reachability: the monitor of the internet connection did not start";
    return monitor;
  }();
  return shared;
}

} // namespace ED

#pragma once
// The one monitor of the internet connection, made and started on first use.

#include "Device/Reachability.h"

namespace ED {

ReachabilityPtr sharedReachability();

} // namespace ED

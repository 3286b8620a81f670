#pragma once
// Lets any operation hold a background task of the application. The identifiers are kept in one
// process-wide registry, keyed by the operation without keeping it alive.

#include "Foundation/NSOperation.h"
#include "UIKit/UIApplication.h"

#include <map>
#include <memory>
#include <mutex>

namespace PG {

struct BackgroundTaskRegistry {
  std::mutex mutex;
  std::map<std::weak_ptr<NSOperation>, UIBackgroundTaskIdentifier, std::owner_less<>> tasks;
};
BackgroundTaskRegistry &backgroundTaskRegistry();

// When time runs out the operation is cancelled and its task ended.
void startBackgroundTask(const NSOperationPtr &operation);
void endBackgroundTask(const NSOperationPtr &operation);

} // namespace PG

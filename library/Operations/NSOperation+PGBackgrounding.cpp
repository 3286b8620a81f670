/*
 * Each task identifier sits in the shared registry under its operation's weak pointer from the
 * begin call until endBackgroundTask takes it out, and the expiration handler leaves by that same
 * route after cancelling. The registry's mutex guards the map alone: the application is asked to
 * end a task only after the lock is released.
 */
#include "NSOperation+PGBackgrounding.h"

namespace PG {

BackgroundTaskRegistry &backgroundTaskRegistry() {
  static BackgroundTaskRegistry registry;
  return registry;
}

void startBackgroundTask(const NSOperationPtr &operation) {
  auto application = UIApplication::sharedApplication();
  if (!operation || !application) return;
  std::weak_ptr<NSOperation> weak = operation;
  const auto identifier = application->beginBackgroundTaskWithExpirationHandler([weak] {
    if (auto expired = weak.lock()) {
      expired->cancel();
      endBackgroundTask(expired);
    }
  });
  if (identifier == UIBackgroundTaskInvalid) return;
  UIBackgroundTaskIdentifier previous = UIBackgroundTaskInvalid;
  {
    auto &registry = backgroundTaskRegistry();
    std::lock_guard lock(registry.mutex);
    auto &slot = registry.tasks[weak];
    previous = std::exchange(slot, identifier);
  }
  // A task begun earlier would otherwise never end.
  if (previous != UIBackgroundTaskInvalid) application->endBackgroundTask(previous);
}

void endBackgroundTask(const NSOperationPtr &operation) {
  if (!operation) return;
  UIBackgroundTaskIdentifier identifier = UIBackgroundTaskInvalid;
  {
    auto &registry = backgroundTaskRegistry();
    std::lock_guard lock(registry.mutex);
    // The entry is erased under the lock, so a second call for the same operation finds nothing
    // and returns before ending the task twice.
    auto found = registry.tasks.find(std::weak_ptr<NSOperation>(operation));
    if (found != registry.tasks.end()) {
      identifier = found->second;
      registry.tasks.erase(found);
    }
  }
  if (identifier == UIBackgroundTaskInvalid) return;
  if (auto application = UIApplication::sharedApplication()) application->endBackgroundTask(identifier);
}

} // namespace PG

#pragma once
// The store thread: one thread with its own run loop on which every store request, sign-in and
// bag load runs and answers. It ends with the application object, after the services that wait on
// it (they register with atStoreThreadEnd); past that, work is no longer run there.

#include <QThread>

#include <functional>

namespace platform {

// Runs `work` on the store thread (later, also when called there). False, and `work` dropped, once
// the store thread has ended.
bool performOnStoreThread(std::function<void()> work);
bool isStoreThread();
// True once the store thread has ended (it is not started again).
bool hasStoreThreadEnded();
// Runs `handler` on the main thread when the application object goes, before the store thread
// ends: a shared service lets go of what waits on the store thread. Handlers run newest first.
void atStoreThreadEnd(std::function<void()> handler);

} // namespace platform

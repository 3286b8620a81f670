#pragma once
// The store thread: one thread with its own run loop on which every store request, sign-in and
// bag load runs and answers.

#include <QThread>

#include <functional>

namespace platform {

// Runs `work` on the store thread (later, also when called there).
void performOnStoreThread(std::function<void()> work);
bool isStoreThread();

} // namespace platform

#pragma once
// The application's idle timer (idleTimerDisabled of the application object): whether the device
// may dim and lock while the application is in front. A long upload turns it off and back on.
// The desktop has no such timer, so the value is only kept (main thread).

namespace UIApplicationIdleTimer {
bool isIdleTimerDisabled();
void setIdleTimerDisabled(bool disabled);
} // namespace UIApplicationIdleTimer

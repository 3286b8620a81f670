#include "QVApplication.h"

#include "Foundation/NSClock.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::shared_ptr<QVApplication> g_application;
std::atomic<bool> g_idleTimerDisabled{false};
} // namespace

std::shared_ptr<QVApplication> QVApplication::sharedQVApplication() {
  if (!UIApplication::sharedApplication()) return nullptr;
  std::lock_guard lock(g_mutex);
  return g_application;
}

void QVApplication::sendEvent(const UIEvent *) {
  m_lastEventDate = NSClock::now();
  // TODO(UIKit): hand the event on once the platform dispatches events through the application.
}

namespace QVApplicationShim {
void installApplicationObject(std::shared_ptr<QVApplication> application) {
  std::lock_guard lock(g_mutex);
  g_application = std::move(application);
}
bool idleTimerDisabled() { return g_idleTimerDisabled; }
void setIdleTimerDisabled(bool disabled) { g_idleTimerDisabled = disabled; }
} // namespace QVApplicationShim

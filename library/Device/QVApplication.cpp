#include "QVApplication.h"

#include "Foundation/NSClock.h"

std::shared_ptr<QVApplication> QVApplication::sharedQVApplication() {
  return std::dynamic_pointer_cast<QVApplication>(UIApplication::sharedApplication());
}

void QVApplication::sendEvent(const std::shared_ptr<UIEvent> &event) {
  m_lastEventDate = NSClock::now();
  UIApplication::sendEvent(event);
}

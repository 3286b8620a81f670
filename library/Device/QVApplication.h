#pragma once
// An application class that records when it dispatched its last event, for the sleep manager's
// idle delay.

#include "UIKit/UIApplication.h"

#include <atomic>
#include <memory>

struct UIEvent;

class QVApplication : public UIApplication {
public:
  // The application object when it is a QVApplication, else null.
  static std::shared_ptr<QVApplication> sharedQVApplication();

  // Seconds since the reference date.
  double lastEventDate() const { return m_lastEventDate; }
  void setLastEventDate(double date) { m_lastEventDate = date; }

  // Records now as the time of the last event, then dispatches it.
  void sendEvent(const UIEvent *event);

private:
  std::atomic<double> m_lastEventDate{0.0};
};

// TODO(UIKit): the platform has no principal application class and no idle timer yet. Until it
// does, these stand in: the application object is a QVApplication once one is installed, and the
// application's idleTimerDisabled is kept here.
namespace QVApplicationShim {
void installApplicationObject(std::shared_ptr<QVApplication> application); // null: a plain UIApplication
bool idleTimerDisabled();
void setIdleTimerDisabled(bool disabled);
} // namespace QVApplicationShim

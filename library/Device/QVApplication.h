#pragma once
// An application class that records when it dispatched its last event, for the sleep manager's
// idle delay.

#include "UIKit/UIApplication.h"

#include <atomic>
#include <memory>

class QVApplication : public UIApplication {
public:
  // The application object when it is a QVApplication, else null.
  static std::shared_ptr<QVApplication> sharedQVApplication();

  // Seconds since the reference date.
  double lastEventDate() const { return m_lastEventDate; }
  void setLastEventDate(double date) { m_lastEventDate = date; }

  // Records now as the time of the last event, then dispatches it.
  void sendEvent(const std::shared_ptr<UIEvent> &event) override;

private:
  std::atomic<double> m_lastEventDate{0.0};
};

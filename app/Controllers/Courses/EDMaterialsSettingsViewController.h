#pragma once
// The plain screen that carries the course settings panel on phones, as its view. A screen it
// covers hears no turn of the phone, so the screen passes its own turn to whoever showed it.

#include "Shell/Controllers/EDViewController.h"

#include <functional>
#include <memory>

class EDMaterialsSettingsViewController;
using EDMaterialsSettingsViewControllerPtr = std::shared_ptr<EDMaterialsSettingsViewController>;

class EDMaterialsSettingsViewController : public EDViewController {
public:
  // initWithNibName:bundle:.
  using EDViewController::EDViewController;

  void setRotationHandler(std::function<void()> handler) { m_rotationHandler = std::move(handler); }
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override {
    EDViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
    if (const auto handler = m_rotationHandler) handler();
  }

private:
  std::function<void()> m_rotationHandler;
};

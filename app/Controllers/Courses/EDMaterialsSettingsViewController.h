#pragma once
// The plain screen that carries the course settings panel on phones, as its view.

#include "Shell/Controllers/EDViewController.h"

#include <memory>

class EDMaterialsSettingsViewController;
using EDMaterialsSettingsViewControllerPtr = std::shared_ptr<EDMaterialsSettingsViewController>;

class EDMaterialsSettingsViewController : public EDViewController {
public:
  // initWithNibName:bundle:.
  using EDViewController::EDViewController;
};

#pragma once
// The licence chooser: the licences as rows (EDMaterialLicenseCell, "LicenseCell"), the chosen one
// checked, a tap choosing and telling the delegate, the info button showing a licence's
// explanation in a popover. The profile screens build it and register its maker; until then
// make() logs once and answers nil, and the opener pushes nothing.

#include "Controllers/Teacher/Materials/EDLicenseType.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <vector>

class EDLicenseViewController;
using EDLicenseViewControllerPtr = std::shared_ptr<EDLicenseViewController>;

class EDMaterialLicenseViewControllerDelegate {
public:
  virtual ~EDMaterialLicenseViewControllerDelegate() = default;
  virtual void didSelectLicense(const EDLicenseTypePtr &license) = 0;
};

class EDLicenseViewController : public UIViewController {
public:
  using Maker = std::function<EDLicenseViewControllerPtr(const EDLicenseTypePtr &selected)>;
  // initWithLicenseTypeSelected: from the registered maker; nil without one.
  static EDLicenseViewControllerPtr make(const EDLicenseTypePtr &selected);
  // An empty maker unregisters.
  static void setMaker(Maker maker);

  virtual void setDelegate(const std::weak_ptr<EDMaterialLicenseViewControllerDelegate> &delegate) = 0;
  virtual void setLicenses(const std::vector<EDLicenseTypePtr> &licenses) = 0;
};

#include "Controllers/Teacher/Materials/EDLicenseViewController.h"

#include "Runtime/QVRegisteredHook.h"

namespace {

QVRegisteredHook<EDLicenseViewControllerPtr(const EDLicenseTypePtr &)> &maker() {
  static QVRegisteredHook<EDLicenseViewControllerPtr(const EDLicenseTypePtr &)> hook(
      QStringLiteral("Licence chooser: no licence screen registered; no licence can be chosen"));
  return hook;
}

} // namespace

EDLicenseViewControllerPtr EDLicenseViewController::make(const EDLicenseTypePtr &selected) {
  const auto function = maker().get();
  return function ? function(selected) : nullptr;
}

void EDLicenseViewController::setMaker(Maker function) { maker().set(std::move(function)); }

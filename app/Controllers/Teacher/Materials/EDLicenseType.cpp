#include "Controllers/Teacher/Materials/EDLicenseType.h"

#include "Network/LMRQXSession.h"
#include "Teacher/LMRGenericProperty.h"
#include "Teacher/LMRServerConstants.h"

#include <mutex>

std::vector<EDLicenseTypePtr> EDLicenseType::getLicenses() {
  static std::mutex mutex;
  static std::vector<EDLicenseTypePtr> licenses;
  std::lock_guard lock(mutex);
  if (!licenses.empty()) return licenses;
  // An empty list is not kept: constants that arrive later still give the teacher a choice.
  const auto constants = LMRQXSession::sharedInstance()->serverConstants();
  if (!constants) return {};
  std::vector<EDLicenseTypePtr> built;
  for (const auto &entry : constants->creativeCommons()) {
    if (!entry || entry->name().isEmpty()) continue;
    auto license = std::make_shared<EDLicenseType>();
    license->setShortName(entry->code().toString());
    license->setSymbol(entry->symbol());
    license->setName(entry->name());
    license->setDescription(entry->localizedName());
    built.push_back(license);
  }
  licenses = built;
  return licenses;
}

EDLicenseTypePtr EDLicenseType::lookupLicenseFromShortName(const QString &shortName) {
  if (shortName.isNull()) return nullptr;
  for (const EDLicenseTypePtr &license : getLicenses())
    if (license->shortName() == shortName) return license;
  return nullptr;
}

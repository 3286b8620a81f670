#pragma once
// The home screen's services: launching an installed application and naming one. The shell
// registers the platform's; without them nothing launches and no application counts as installed
// (said once in the log).

#include <QString>

#include <memory>

class EDHomeScreenServices {
public:
  virtual ~EDHomeScreenServices() = default;
  static std::shared_ptr<EDHomeScreenServices> sharedInstance();
  static void setSharedInstance(std::shared_ptr<EDHomeScreenServices> services);

  // 0 when the application was launched, else the service's error code.
  virtual int launchApplicationWithIdentifier(const QString &bundleIdentifier, bool suspended);
  // The name shown for the application; nil for an application the home screen does not know.
  virtual QString localizedApplicationNameForDisplayIdentifier(const QString &bundleIdentifier) const;
};

#include "Store/KSDevice.h"

#include "Store/KSStoreSettings.h"

KSDevice &KSDevice::currentDevice() {
  static KSDevice device;
  return device;
}

QString KSDevice::storeFrontIdentifier() const { return KSStoreSettings::current().storeFrontIdentifier; }

#pragma once
// The device as the store knows it.

#include <QString>

class KSDevice {
public:
  static KSDevice &currentDevice();
  // The store front of KSStoreSettings; null when none is set.
  QString storeFrontIdentifier() const;
};

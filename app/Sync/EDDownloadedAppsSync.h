#pragma once
// Keeps application materials in step with the applications installed on the device: an
// installed application's material is downloaded and holds the installed short version; one no
// longer on the device is not downloaded and has no version. Runs to its end once started.

#include "Sync/EDSyncOperation.h"

class EDDownloadedAppsSync : public EDSyncOperation {
public:
  void main() override;

  void checkInstalledApps();
};

#pragma once
// The application workspace: opens URLs on the system's behalf, settings pages included, under
// the one open-URL list (URLOpenPolicy.h).

#include "Foundation/NSURL.h"

#include <QVariantMap>

#include <memory>

class KWApplicationWorkspace {
public:
  static std::shared_ptr<KWApplicationWorkspace> defaultWorkspace();

  // "prefs:root=STORE", "prefs:root=Privacy&path=CALENDARS" and the like reach the device's
  // settings. Options are not supported: given ones are ignored, said once in the log.
  bool openSensitiveURL(const NSURL &url, const QVariantMap &options);
};

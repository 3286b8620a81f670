#include "Services/Applications/KWApplicationWorkspace.h"

#include "Foundation/NSLog.h"
#include "Services/Applications/URLOpenPolicy.h"

#include <mutex>

std::shared_ptr<KWApplicationWorkspace> KWApplicationWorkspace::defaultWorkspace() {
  static const auto workspace = std::make_shared<KWApplicationWorkspace>();
  return workspace;
}

bool KWApplicationWorkspace::openSensitiveURL(const NSURL &url, const QVariantMap &options) {
  if (!options.isEmpty()) {
    static std::once_flag told;
    std::call_once(told, [] { NSLogString(QStringLiteral("KWApplicationWorkspace: open options are not supported")); });
  }
  return platform::openURLUnderPolicy(url);
}

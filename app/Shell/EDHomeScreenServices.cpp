#include "Shell/EDHomeScreenServices.h"

#include "Foundation/NSLog.h"
#include "Library/EDSharedService.h"

#include <mutex>

namespace {

void tellOnce() {
  static std::once_flag told;
  std::call_once(told, [] { NSLogString("EDHomeScreenServices: this platform has no home screen to launch from"); });
}

constexpr int kNoHomeScreen = -1;

} // namespace

std::shared_ptr<EDHomeScreenServices> EDHomeScreenServices::sharedInstance() {
  return EDSharedService<EDHomeScreenServices>::get();
}

void EDHomeScreenServices::setSharedInstance(std::shared_ptr<EDHomeScreenServices> services) {
  EDSharedService<EDHomeScreenServices>::set(std::move(services));
}

int EDHomeScreenServices::launchApplicationWithIdentifier(const QString &, bool) {
  tellOnce();
  return kNoHomeScreen;
}

QString EDHomeScreenServices::localizedApplicationNameForDisplayIdentifier(const QString &) const {
  tellOnce();
  return QString();
}

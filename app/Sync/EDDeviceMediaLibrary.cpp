#include "Sync/EDDeviceMediaLibrary.h"

#include "Foundation/NSLog.h"
#include "Library/EDSharedService.h"

#include <mutex>

namespace {

void tellOnce() {
  static std::once_flag told;
  std::call_once(told, [] { NSLogString("EDDeviceMediaLibrary: the device media library is not available here"); });
}

} // namespace

std::shared_ptr<EDDeviceMediaLibrary> EDDeviceMediaLibrary::sharedInstance() {
  return EDSharedService<EDDeviceMediaLibrary>::get();
}

void EDDeviceMediaLibrary::setSharedInstance(std::shared_ptr<EDDeviceMediaLibrary> library) {
  EDSharedService<EDDeviceMediaLibrary>::set(std::move(library));
}

bool EDDeviceMediaLibrary::hasItem(quint64) const {
  tellOnce();
  return false;
}

QString EDDeviceMediaLibrary::filePathForItem(quint64) const {
  tellOnce();
  return QString();
}

NSUInteger EDDeviceMediaLibrary::playCountForItem(quint64) const { return 0; }
void EDDeviceMediaLibrary::setHasBeenPlayed(quint64, bool) { tellOnce(); }
void EDDeviceMediaLibrary::setPlayCounts(quint64, NSUInteger, NSUInteger) { tellOnce(); }
void EDDeviceMediaLibrary::setLastPlayedDate(quint64, const NSDate &) { tellOnce(); }

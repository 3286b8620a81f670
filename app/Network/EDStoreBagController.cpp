#include "Network/EDStoreBagController.h"

#include "Foundation/NSLog.h"
#include "Library/EDSharedService.h"

#include <mutex>

std::shared_ptr<EDStoreBagController> EDStoreBagController::sharedInstance() {
  return EDSharedService<EDStoreBagController>::get();
}

void EDStoreBagController::setSharedInstance(std::shared_ptr<EDStoreBagController> controller) {
  EDSharedService<EDStoreBagController>::set(std::move(controller));
}

QVariant EDStoreBagController::cachedValueForKey(const QString &) const {
  static std::once_flag told;
  std::call_once(told, [] { NSLogString("EDStoreBagController: the store URL bag is not loaded on this build"); });
  return QVariant();
}

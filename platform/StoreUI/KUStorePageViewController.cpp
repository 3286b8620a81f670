#include "StoreUI/KUStorePageViewController.h"

#include "Foundation/NSLog.h"

#include <mutex>

namespace {
std::mutex KUStorePageViewController_lock;
KUStorePageViewController::Maker KUStorePageViewController_maker;
bool KUStorePageViewController_told = false;
} // namespace

std::shared_ptr<KUStorePageViewController> KUStorePageViewController::make(
    const KSMutableURLRequestProperties &properties) {
  Maker maker;
  {
    std::lock_guard lock(KUStorePageViewController_lock);
    maker = KUStorePageViewController_maker;
    if (!maker && !KUStorePageViewController_told) {
      KUStorePageViewController_told = true;
      NSLog("Store page: no store page services registered; no page shown");
    }
  }
  return maker ? maker(properties) : nullptr;
}

void KUStorePageViewController::setMaker(Maker maker) {
  std::lock_guard lock(KUStorePageViewController_lock);
  KUStorePageViewController_maker = std::move(maker);
}

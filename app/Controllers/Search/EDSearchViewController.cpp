#include "Controllers/Search/EDSearchViewController.h"

#include "Runtime/QVRegisteredHook.h"

#include <mutex>

namespace {
QVRegisteredHook<EDSearchViewControllerPtr()> &EDSearchViewController_maker() {
  static QVRegisteredHook<EDSearchViewControllerPtr()> hook(
      QStringLiteral("Search: no search screens registered; no search opens"));
  return hook;
}
std::mutex EDSearchViewController_lock;
EDSearchViewControllerPtr EDSearchViewController_shared;
} // namespace

EDSearchViewControllerPtr EDSearchViewController::sharedController() {
  {
    std::lock_guard lock(EDSearchViewController_lock);
    if (EDSearchViewController_shared) return EDSearchViewController_shared;
  }
  const Maker maker = EDSearchViewController_maker().get();
  if (!maker) return nullptr;
  auto made = maker();
  std::lock_guard lock(EDSearchViewController_lock);
  if (!EDSearchViewController_shared) EDSearchViewController_shared = std::move(made);
  return EDSearchViewController_shared;
}

void EDSearchViewController::setMaker(Maker maker) {
  EDSearchViewController_maker().set(std::move(maker));
  std::lock_guard lock(EDSearchViewController_lock);
  EDSearchViewController_shared.reset();
}

QString EDSearchViewController::highlightStringForMaterialID(const QString &materialID) {
  const auto search = sharedController();
  const auto session = search ? search->recentSearchSession() : nullptr;
  // Result type 5: a material.
  return session ? session->highlightStringForResultTypeAsset(5, materialID) : QString();
}

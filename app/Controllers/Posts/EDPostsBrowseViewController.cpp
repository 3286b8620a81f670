#include "Controllers/Posts/EDPostsBrowseViewController.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<EDPostsBrowseViewControllerPtr()> &EDPostsBrowseViewController_maker() {
  static QVRegisteredHook<EDPostsBrowseViewControllerPtr()> hook(
      QStringLiteral("Posts: no posts browser registered; the phone's Posts tab stays empty"));
  return hook;
}
} // namespace

EDPostsBrowseViewControllerPtr EDPostsBrowseViewController::make() {
  const Maker maker = EDPostsBrowseViewController_maker().get();
  return maker ? maker() : nullptr;
}

void EDPostsBrowseViewController::setMaker(Maker maker) { EDPostsBrowseViewController_maker().set(std::move(maker)); }

#include "Controllers/Posts/EDPostsViewControllerHelper.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<EDPostsViewControllerHelperPtr()> &EDPostsViewControllerHelper_maker() {
  static QVRegisteredHook<EDPostsViewControllerHelperPtr()> hook(
      QStringLiteral("Posts: no phone posts helper registered; the Posts stack has no companion"));
  return hook;
}
} // namespace

EDPostsViewControllerHelperPtr EDPostsViewControllerHelper::make() {
  const Maker maker = EDPostsViewControllerHelper_maker().get();
  return maker ? maker() : nullptr;
}

void EDPostsViewControllerHelper::setMaker(Maker maker) { EDPostsViewControllerHelper_maker().set(std::move(maker)); }

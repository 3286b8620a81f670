#include "Controllers/Player/EDAVViewController_iPhone.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<EDAVViewControllerPtr(const std::shared_ptr<AEAsset> &, const QVariantMap &)> &
EDAVViewController_iPhone_maker() {
  static QVRegisteredHook<EDAVViewControllerPtr(const std::shared_ptr<AEAsset> &, const QVariantMap &)> hook(
      QStringLiteral("EDAVViewController_iPhone: no phone player screen registered; audio and video do not open"));
  return hook;
}
} // namespace

EDAVViewControllerPtr EDAVViewController_iPhone::make(const std::shared_ptr<AEAsset> &asset,
                                                      const QVariantMap &options) {
  const auto maker = EDAVViewController_iPhone_maker().get();
  return maker ? maker(asset, options) : nullptr;
}

void EDAVViewController_iPhone::setMaker(Maker maker) { EDAVViewController_iPhone_maker().set(std::move(maker)); }

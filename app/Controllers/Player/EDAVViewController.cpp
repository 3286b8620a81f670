#include "Controllers/Player/EDAVViewController.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<EDAVViewControllerPtr(const std::shared_ptr<AEAsset> &, const QVariantMap &)> &
EDAVViewController_maker() {
  static QVRegisteredHook<EDAVViewControllerPtr(const std::shared_ptr<AEAsset> &, const QVariantMap &)> hook(
      QStringLiteral("EDAVViewController: no tablet player screen registered; audio and video do not open"));
  return hook;
}
} // namespace

EDAVViewControllerPtr EDAVViewController::make(const std::shared_ptr<AEAsset> &asset, const QVariantMap &options) {
  const auto maker = EDAVViewController_maker().get();
  return maker ? maker(asset, options) : nullptr;
}

void EDAVViewController::setMaker(Maker maker) { EDAVViewController_maker().set(std::move(maker)); }

void EDAVViewController::open(bool animated) {
  if (const auto delegate = m_delegate.lock())
    delegate->assetViewControllerWillOpen(std::static_pointer_cast<UIViewController>(shared_from_this()), animated);
}

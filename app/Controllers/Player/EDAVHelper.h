#pragma once
// The audio/video plug-in's helper for one asset: the cover and the player screen of the device
// (tablet or phone), made with the asset and the player options as given.

#include "AssetsEngine/AEAssetEngine.h"
#include "Controllers/Player/EDAVViewController.h"

#include <QVariantMap>

#include <memory>

class EDAVHelper : public AEHelper {
public:
  EDAVHelper(std::shared_ptr<AEAsset> asset, QVariantMap options);

  std::shared_ptr<AEAsset> asset() const { return m_asset; }
  QVariantMap options() const { return m_options; }

  UIImagePtr helperCoverImage() override;
  // The tablet screen on a pad, the phone screen otherwise; null while that screen is not there.
  EDAVViewControllerPtr helperViewControllerWithError(NSErrorPtr *error);
  // The screen as above, handed over later on the main queue with no error.
  void helperViewControllerWithCompletion(ViewControllerCompletion completion) override;
  QVariant helperMetadataForKey(const QString &) override { return {}; }
  void helperDeletePersistentCache() override {}

private:
  std::shared_ptr<AEAsset> m_asset;
  QVariantMap m_options;
};

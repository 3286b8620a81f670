#pragma once
// The assets engine's plug-in for audio and video (asset type "audiovideo"): the six media
// extensions, no URL schemes; its helper makes the player screen of the device.

#include "AssetsEngine/AEAssetEngine.h"

#include <memory>

class EDAVPlugin : public AEAssetEnginePlugin {
public:
  QString assetType() const override { return QStringLiteral("audiovideo"); }
  QStringList supportedFileExtensions() const override;
  QStringList supportedUrlSchemes() const override { return {}; }
  // Asset type, the asset ID of url ("%lx" of the stable hash of its absolute string) and url.
  std::shared_ptr<AEAsset> assetInfoForURL(const NSURL &url) const;
  // Null after one "playback failed" alert for a nil URL.
  AEHelperPtr helperForURL(const NSURL &url, const QVariantMap &options) override;
  AEHelperPtr proofingHelperForMetadata(const QVariantMap &) override { return nullptr; }

  static QString assetIDForURL(const NSURL &url);
};

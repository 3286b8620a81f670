#pragma once
// The assets engine's plug-in for audio and video (asset type "audiovideo"). The media engine
// installs its maker (setFactory); until then make answers null (said once) and no plug-in is
// registered.

#include "AssetsEngine/AEAssetEngine.h"

#include <functional>
#include <memory>

class EDAVPlugin : public AEAssetEnginePlugin {
public:
  QString assetType() const override { return QStringLiteral("audiovideo"); }

  static std::shared_ptr<EDAVPlugin> make();
  static void setFactory(std::function<std::shared_ptr<EDAVPlugin>()> factory);
};

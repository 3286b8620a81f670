#pragma once
// An asset read from a URL.

#include "AVFoundation/AVAsset.h"

#include <QVariantMap>

class AVURLAsset : public AVAsset {
public:
  // Options are not used by this platform.
  static std::shared_ptr<AVURLAsset> URLAssetWithURL(const NSURL &url, const QVariantMap &options = {});
  NSURL URL() const { return m_url; }

  explicit AVURLAsset(NSURL url) : AVAsset(std::move(url)) {}
};

using AVURLAssetPtr = std::shared_ptr<AVURLAsset>;

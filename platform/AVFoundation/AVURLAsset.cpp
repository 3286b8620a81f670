#include "AVURLAsset.h"

std::shared_ptr<AVURLAsset> AVURLAsset::URLAssetWithURL(const NSURL &url, const QVariantMap &) {
  return std::make_shared<AVURLAsset>(url);
}

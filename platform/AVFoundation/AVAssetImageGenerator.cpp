#include "AVAssetImageGenerator.h"

#include "AVFoundation/AVURLAsset.h"
#include "Services/ServiceRegistry.h"

#include <cmath>

std::shared_ptr<AVAssetImageGenerator> AVAssetImageGenerator::assetImageGeneratorWithAsset(const AVAssetPtr &asset) {
  return std::make_shared<AVAssetImageGenerator>(asset);
}

CGImageRef AVAssetImageGenerator::copyCGImageAtTime(CMTime time, CMTime *actualTime, NSErrorPtr *error) const {
  const auto urlAsset = std::dynamic_pointer_cast<AVURLAsset>(m_asset);
  const double seconds = CMTimeGetSeconds(time);
  if (!urlAsset || std::isnan(seconds)) {
    if (error)
      *error = NSError::errorWithDomain(
          AVFoundationErrorDomain, AVErrorUnknown,
          {{QStringLiteral("NSLocalizedDescription"), QStringLiteral("No medium to take a frame of")}});
    return nullptr;
  }
  QImage image = platform::ServiceRegistry::service<MediaBackend>()->stillFrame(urlAsset->URL(), seconds, m_maximumSize,
                                                                                kTimeLimit, error);
  if (image.isNull()) return nullptr;
  if (actualTime) *actualTime = time;
  return std::make_shared<const CGImage>(std::move(image));
}

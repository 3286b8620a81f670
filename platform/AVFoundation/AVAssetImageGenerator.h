#pragma once
// Still images of an asset's video, made by the media backend within a time limit. Any thread.

#include "AVFoundation/AVAsset.h"
#include "CoreGraphics/CGImage.h"

class AVAssetImageGenerator {
public:
  static std::shared_ptr<AVAssetImageGenerator> assetImageGeneratorWithAsset(const AVAssetPtr &asset);
  explicit AVAssetImageGenerator(AVAssetPtr asset) : m_asset(std::move(asset)) {}

  // Pixels; zero: the video's own size.
  CGSize maximumSize() const { return m_maximumSize; }
  void setMaximumSize(CGSize size) { m_maximumSize = size; }
  void setRequestedTimeToleranceBefore(CMTime tolerance) { m_toleranceBefore = tolerance; }
  void setRequestedTimeToleranceAfter(CMTime tolerance) { m_toleranceAfter = tolerance; }

  // The frame at `time`, or null with an error; gives up after kTimeLimit seconds.
  CGImageRef copyCGImageAtTime(CMTime time, CMTime *actualTime, NSErrorPtr *error) const;

  static constexpr double kTimeLimit = 2.0;

private:
  AVAssetPtr m_asset;
  CGSize m_maximumSize;
  CMTime m_toleranceBefore = kCMTimePositiveInfinity;
  CMTime m_toleranceAfter = kCMTimePositiveInfinity;
};

#pragma once
// The photo library. The substitute keeps the photos and videos as files under "Media/DCIM/" of
// the data folder; an asset's URL is "assets-library://asset/" followed by the file's path there
// (percent-encoded), e.g. "assets-library://asset/100PHOTO/IMG_0001.JPG".

#include "AssetsLibrary/ALAsset.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

#include <functional>

class ALAssetsLibrary {
public:
  using ResultBlock = std::function<void(const ALAssetPtr &asset)>;
  using FailureBlock = std::function<void(const NSErrorPtr &error)>;

  // The folder the assets are kept in.
  static QString assetsDirectory();
  // The URL of the asset kept at `relativePath` under that folder.
  static NSURL assetURLForPath(const QString &relativePath);

  // On the main queue, later: `result` with the asset, or with none when no file inside the
  // folder answers the URL (a path leading out of it, by ".." or a link, answers none).
  void assetForURL(const NSURL &url, ResultBlock result, FailureBlock failure);
};

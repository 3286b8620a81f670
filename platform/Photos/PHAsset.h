#pragma once
// The photos framework's view of a photo or video of the photo library, fetched by the asset
// library's URLs. It speaks for itself: "Photo" or "Video" with its date, and a video's length.

#include "AssetsLibrary/ALAsset.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

enum PHAssetMediaType : NSInteger {
  PHAssetMediaTypeUnknown = 0,
  PHAssetMediaTypeImage = 1,
  PHAssetMediaTypeVideo = 2,
};

class PHAsset;
using PHAssetPtr = std::shared_ptr<PHAsset>;

class PHAsset : public NSObject {
public:
  explicit PHAsset(ALAssetPtr asset);

  // The assets the URLs name, in their order; a URL that names none is left out. `options` are
  // accepted and not used (none filters a fetch by URL here).
  static std::vector<PHAssetPtr> fetchAssetsWithALAssetURLs(const std::vector<NSURL> &assetURLs,
                                                            const QVariantMap &options = {});

  PHAssetMediaType mediaType() const;
  // When the file was last written.
  NSDate creationDate() const;
  // A video's length in seconds once the library has read it; 0 otherwise.
  double duration() const;

  // "Photo" or "Video", then the date and time.
  QString accessibilityLabel() const;
  // A video's length ("1 minute, 5 seconds"); nil for a photo or an unread length.
  QString accessibilityValue() const;

private:
  ALAssetPtr m_asset;
};

#pragma once
// The photo library. The substitute keeps the photos and videos as files under "Media/DCIM/" of
// the data folder; an asset's URL is "assets-library://asset/" followed by the file's path there
// (percent-encoded), e.g. "assets-library://asset/100PHOTO/IMG_0001.JPG". Its albums are the
// folders there; files that decode as neither picture nor video are left out of them. The device
// setting "photos.authorization" ("denied" or "restricted") refuses the listing of albums.

#include "AssetsLibrary/ALAsset.h"
#include "AssetsLibrary/ALAssetsGroup.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

#include <functional>

inline const QString ALAssetsLibraryErrorDomain = QStringLiteral("ALAssetsLibraryErrorDomain");
enum : NSInteger {
  ALAssetsLibraryWriteFailedError = -3300,
  ALAssetsLibraryWriteInvalidDataError = -3302,
  ALAssetsLibraryAccessUserDeniedError = -3311,
  ALAssetsLibraryAccessGloballyDeniedError = -3312,
};

// The device setting that denies the application the photos.
inline const QString kPhotosAuthorizationSetting = QStringLiteral("photos.authorization");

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
  // The same lookup at once, for the platform's other photo interfaces; a video carries its
  // duration once an album listing has read it.
  static ALAssetPtr assetAtURL(const NSURL &url);

  // Later, on the main queue: each album of the types (the saved photos first, the others by
  // folder name), then once nil; `stop` ends it early. When access is denied, only `failure`.
  // Videos' durations are read from the media engine before the first album is reported.
  using GroupBlock = std::function<void(const ALAssetsGroupPtr &group, bool *stop)>;
  void enumerateGroupsWithTypes(ALAssetsGroupType types, GroupBlock block, FailureBlock failure);

  // Copies the video file into the saved-photos album; later, on the main queue, `completion`
  // with the new asset's URL, or with an error when the file is no readable video or cannot be
  // copied. The file itself stays.
  using WriteBlock = std::function<void(const NSURL &assetURL, const NSErrorPtr &error)>;
  void writeVideoAtPathToSavedPhotosAlbum(const NSURL &videoPathURL, WriteBlock completion);
  bool videoAtPathIsCompatibleWithSavedPhotosAlbum(const NSURL &videoPathURL) const;

  // Shared photo streams are never listed here; the call is kept for the callers that make it.
  static void disableSharedPhotoStreamsSupport();
  static bool sharedPhotoStreamsSupportDisabled();
};

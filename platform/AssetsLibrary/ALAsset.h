#pragma once
// A photo or video of the photo library: its URL, its kind (sniffed from the file), a small
// upright thumbnail, a video's duration, and its default representation (the file).

#include "AssetsLibrary/ALAssetRepresentation.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIImage.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

// The kinds of asset (ALAssetPropertyType), compared by value.
inline const QString ALAssetTypePhoto = QStringLiteral("ALAssetTypePhoto");
inline const QString ALAssetTypeVideo = QStringLiteral("ALAssetTypeVideo");
inline const QString ALAssetTypeUnknown = QStringLiteral("ALAssetTypeUnknown");

inline const QString ALAssetPropertyType = QStringLiteral("ALAssetPropertyType");
inline const QString ALAssetPropertyDuration = QStringLiteral("ALAssetPropertyDuration");
inline const QString ALAssetPropertyAssetURL = QStringLiteral("ALAssetPropertyAssetURL");

class ALAsset;
using ALAssetPtr = std::shared_ptr<ALAsset>;

class ALAsset {
public:
  // Thumbnails are squares of this many pixels at most.
  static constexpr int kThumbnailPixels = 150;
  // A photo of more pixels gets no thumbnail: it is never decoded for one.
  static constexpr double kMaximumThumbnailSourcePixels = 100e6;

  ALAsset(NSURL url, const QString &path);

  const NSURL &assetURL() const { return m_url; }
  // The same representation every time, so that its open file serves every read.
  ALAssetRepresentationPtr defaultRepresentation() const { return m_representation; }

  // Photo or video by what the file holds; unknown for what neither decodes.
  QString type() const;
  // The centre square, upright, at most kThumbnailPixels a side: of the photo (none beyond
  // kMaximumThumbnailSourcePixels), or of a video's first frame as the media engine gives it
  // (nil when it gives none).
  UIImagePtr thumbnail() const;
  // A video's length in seconds, once the library has read it; 0 otherwise.
  double duration() const;
  void setDuration(double seconds);

  // Type (string), duration (a number, videos only) or asset URL; an invalid value otherwise.
  QVariant valueForProperty(const QString &property) const;

private:
  NSURL m_url;
  ALAssetRepresentationPtr m_representation;
  mutable std::mutex m_mutex;
  mutable std::optional<QString> m_type;
  mutable std::optional<UIImagePtr> m_thumbnail;
  double m_duration = 0;
};

/*
 * Wraps a library asset and works out each answer from it on request, storing no results. The
 * media type steers the rest: only a video has a duration, and only photos and videos get a spoken
 * label.
 */
#include "Photos/PHAsset.h"

#include "AssetsLibrary/ALAssetsLibrary.h"
#include "Foundation/NSDateFormatter.h"

#include <QFileInfo>
#include <QStringList>

#include <cmath>

// Needs a non-null asset, since the queries dereference it; the fetch below wraps only lookups
// that succeeded.
PHAsset::PHAsset(ALAssetPtr asset) : m_asset(std::move(asset)) {}

std::vector<PHAssetPtr> PHAsset::fetchAssetsWithALAssetURLs(const std::vector<NSURL> &assetURLs,
                                                            const QVariantMap &options) {
  (void)options;
  std::vector<PHAssetPtr> assets;
  for (const NSURL &url : assetURLs)
    if (ALAssetPtr asset = ALAssetsLibrary::assetAtURL(url)) assets.push_back(std::make_shared<PHAsset>(asset));
  return assets;
}

PHAssetMediaType PHAsset::mediaType() const {
  const QString type = m_asset->type();
  if (type == ALAssetTypePhoto) return PHAssetMediaTypeImage;
  if (type == ALAssetTypeVideo) return PHAssetMediaTypeVideo;
  return PHAssetMediaTypeUnknown;
}

NSDate PHAsset::creationDate() const {
  const QFileInfo file(m_asset->defaultRepresentation()->path());
  return NSDate::fromQDateTime(file.lastModified());
}

double PHAsset::duration() const { return mediaType() == PHAssetMediaTypeVideo ? m_asset->duration() : 0; }

QString PHAsset::accessibilityLabel() const {
  QString kind;
  switch (mediaType()) {
  case PHAssetMediaTypeImage: kind = QStringLiteral("Photo"); break;
  case PHAssetMediaTypeVideo: kind = QStringLiteral("Video"); break;
  default: return {};
  }
  return kind + QStringLiteral(", ") +
         NSDateFormatter::localizedStringFromDate(creationDate(), NSDateFormatterLongStyle, NSDateFormatterShortStyle);
}

QString PHAsset::accessibilityValue() const {
  // Rounding comes before the split into units, so 59.6 reads "1 minute", not "60 seconds";
  // anything under half a second becomes 0 and gives an empty string.
  const long long seconds = std::llround(duration());
  if (seconds <= 0) return {};
  const struct {
    long long size;
    const char *one;
    const char *many;
  } units[] = {{3600, "hour", "hours"}, {60, "minute", "minutes"}, {1, "second", "seconds"}};
  QStringList parts;
  long long rest = seconds;
  // Relies on the table running from largest to smallest, each unit passing on its remainder: 3605
  // gives 1 hour, skips 0 minutes, then 5 seconds, so "1 hour, 5 seconds".
  for (const auto &unit : units) {
    const long long count = rest / unit.size;
    rest %= unit.size;
    if (count) parts << QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? unit.one : unit.many));
  }
  return parts.join(QStringLiteral(", "));
}

#include "Controllers/Teacher/Import/EDStoreRatingStars.h"

#include "Shell/Categories/UIImage+EDAdditions.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace {
UIImagePtr EDStoreRatingStars_star(int properties, const char *star) {
  const UIImagePtr image = UIImage::imageNamed(EDStoreRatingStars::imageNameForProperties(properties, star));
  return image ? ED::tintWithColor(image, UIColor::orangeColor()) : nullptr;
}
CGSize EDStoreRatingStars_size(const UIImagePtr &image) { return image ? image->size() : CGSizeZero; }
} // namespace

QString EDStoreRatingStars::imageNameForProperties(int properties, const char *star) {
  const char *size = (properties & Large) ? "Large" : (properties & Small) ? "Small" : "";
  const char *state = (properties & Selected) ? "Selected" : "";
  return QStringLiteral("%1Star%2%3").arg(QLatin1String(size), QLatin1String(star), QLatin1String(state));
}

EDStoreRatingStars::EDStoreRatingStars(int properties)
    : m_emptyStarImage(EDStoreRatingStars_star(properties, "Empty")),
      m_filledStarImage(EDStoreRatingStars_star(properties, "Full")),
      m_halfStarImage(EDStoreRatingStars_star(properties, "Half")) {}

EDStoreRatingStarsPtr EDStoreRatingStars::cacheWithProperties(int properties) {
  static std::mutex lock;
  static std::map<int, EDStoreRatingStarsPtr> renderers;
  std::lock_guard guard(lock);
  auto &renderer = renderers[properties];
  if (!renderer) renderer = std::make_shared<EDStoreRatingStars>(properties);
  return renderer;
}

int EDStoreRatingStars::halfStarsForRating(float rating) {
  // Nearest, ties to even; a rating outside 0...1 shows no more than five stars or fewer than none.
  return int(std::clamp(lrintf(rating * 10.0f), 0L, 10L));
}

UIImagePtr EDStoreRatingStars::ratingStarsImageForRating(float rating) {
  const int halfStars = halfStarsForRating(rating);
  if (const auto cached = m_cachedImages.value(halfStars)) return cached;
  const CGSize empty = EDStoreRatingStars_size(m_emptyStarImage);
  const CGSize full = EDStoreRatingStars_size(m_filledStarImage);
  if (empty.width <= 0 || empty.height <= 0) return nullptr;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(empty.width * 5, empty.height), false, UIScreen::mainScreen()->scale());
  for (int i = 0; i < 5; ++i)
    m_emptyStarImage->drawInRect(CGRectMake(empty.width * i, 0, empty.width, empty.height));
  const int fullStars = halfStars / 2;
  for (int i = 0; i < fullStars; ++i)
    m_filledStarImage->drawInRect(CGRectMake(full.width * i, 0, full.width, full.height));
  if (halfStars % 2 && m_halfStarImage) {
    const CGSize half = m_halfStarImage->size();
    m_halfStarImage->drawInRect(CGRectMake(full.width * fullStars, 0, half.width, half.height));
  }
  UIImagePtr strip = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  if (strip) m_cachedImages.insert(halfStars, strip);
  return strip;
}

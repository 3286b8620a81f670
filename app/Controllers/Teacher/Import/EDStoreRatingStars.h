#pragma once
// The strip of five rating stars beside a store hit, drawn from three star pictures tinted
// orange. Each strip is drawn once per renderer and kept; one shared renderer per set of
// properties serves every row.

#include "UIKit/UIImage.h"

#include <QHash>
#include <QString>

#include <memory>

class EDStoreRatingStars;
using EDStoreRatingStarsPtr = std::shared_ptr<EDStoreRatingStars>;

class EDStoreRatingStars {
public:
  // Bits: 4 large stars (before 1), 1 small stars, 16 the selected look.
  enum Property : int { Small = 1, Large = 4, Selected = 16 };

  explicit EDStoreRatingStars(int properties);
  static EDStoreRatingStarsPtr cacheWithProperties(int properties);

  // The picture names for those properties: "<size>StarEmpty<state>", "…StarFull…", "…StarHalf…".
  static QString imageNameForProperties(int properties, const char *star);
  // Half stars shown for a rating given as a fraction of five stars (0 to 1).
  static int halfStarsForRating(float rating);

  UIImagePtr ratingStarsImageForRating(float rating);

  const UIImagePtr &emptyStarImage() const { return m_emptyStarImage; }
  const UIImagePtr &filledStarImage() const { return m_filledStarImage; }
  const UIImagePtr &halfStarImage() const { return m_halfStarImage; }
  qsizetype cachedCount() const { return m_cachedImages.size(); }

private:
  QHash<int, UIImagePtr> m_cachedImages;
  UIImagePtr m_emptyStarImage, m_filledStarImage, m_halfStarImage;
};

#pragma once
// The binder picture of a course on the shelf: the cover art as a square, a strip of binder colour
// under it and, for enhanced courses, four notebook tabs on the right. The binder colour is taken
// from the art's bottom-left corner so the strip and tabs match the picture.

#include "Foundation/NSObjCRuntime.h"
#include "UIKit/UIImage.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>

enum : NSUInteger {
  EDCourseCoverTypeModern = 0,     // the composed binder
  EDCourseCoverTypeComposited = 1, // no picture, only the binder colour
};

inline constexpr std::uint32_t kEDDefaultBinderColorHex = 0xFF5A5A5A;

class EDCourseCoverGenerator {
public:
  EDCourseCoverGenerator() = delete;

  // Works out the binder colour (0xAARRGGBB, written through the pointer when given) and composes
  // the picture for type 0; nil for any other type. A legacy course (a collection) has no tabs.
  static UIImagePtr createCoverWithImage(const UIImagePtr &image, NSUInteger type, bool legacy,
                                         std::uint32_t *outBinderColor);
  // The image properties composed covers are written to the image cache with; made once.
  static const QVariantMap &courseCoverStoreProperties();
  // "-composited" for type 1, "-modern" for any other.
  static QString coverArtKeySuffixForType(NSUInteger type);

  // The colour near the art's bottom-left corner when it is opaque, else the default grey.
  static std::uint32_t binderColorForImage(const UIImagePtr &image);
};

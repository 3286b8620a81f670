/*
 * Decodes one image of a file straight to about the requested size, fits it to that size, and
 * pairs the result with a page number counted from 1 for the base class's callback.
 */
#include "QVFileRenderingCacheOperation.h"

#include "Cache/QVThumbnailUtilities.h"
#include "CoreGraphics/CGImageProperties.h"
#include "CoreGraphics/CGImageSource.h"

#include <algorithm>

UIImagePtr QVFileRenderingCacheOperation::generateImage(CGSize size) {
  if (m_url.isNil()) return nullptr;
  // The thumbnail is made from the image itself, not from one embedded in the file, and turned to
  // its stored orientation. The limit applies to the longer side: 200 x 300 gives 300.
  const QVariantMap sourceOptions{{kCGImageSourceCreateThumbnailWithTransform, true},
                                  {kCGImageSourceCreateThumbnailFromImageAlways, true},
                                  {kCGImageSourceShouldCache, false},
                                  {kCGImageSourceThumbnailMaxPixelSize, int(std::max(size.width, size.height))}};
  const CGImageSourceRef source = CGImageSourceCreateWithURL(m_url.toQUrl(), sourceOptions);
  if (!source) return nullptr;
  const CGImageRef thumbnail = CGImageSourceCreateThumbnailAtIndex(source, m_thumbnailIndex, sourceOptions);
  if (!thumbnail) return nullptr;
  return QVThumbnailUtilities::scaleImage(UIImage::imageWithCGImage(thumbnail), size, options());
}

QVRenderingCacheOperation::Invocation
QVFileRenderingCacheOperation::callbackInvocationWithImage(const UIImagePtr &image) {
  return renderingCacheCallbackInvocationWithImage(image, pageNumber());
}

NSUInteger QVFileRenderingCacheOperation::pageNumber() const {
  // Widened before adding, so the sum cannot wrap at 32 bits.
  return m_thumbnailIndex == uint32_t(NSNotFound) ? NSNotFound : NSUInteger(m_thumbnailIndex) + 1;
}

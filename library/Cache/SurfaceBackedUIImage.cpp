#include "SurfaceBackedUIImage.h"

#include "Cache/QVPipelineJPEGDecoder.h"

#include <mutex>
#include <unordered_set>

namespace {

// The live images; never destroyed, so images released during exit still find it.
struct LiveImages {
  std::mutex mutex;
  std::unordered_set<const UIImage *> images;
};
LiveImages &live() {
  static auto *images = new LiveImages;
  return *images;
}

// Whoever holds the pixels last (the image or a copy of its bitmap) hands the surface back.
struct PixelOwner {
  IOSurfaceRef surface;
  std::shared_ptr<QVPipelineJPEGDecoder> decoder;
};

void releasePixels(void *info) {
  auto *owner = static_cast<PixelOwner *>(info);
  if (owner->decoder) owner->decoder->_poolBGRASurface(owner->surface);
  delete owner;
}

CGImageRef imageOver(const IOSurfaceRef &surface, const std::shared_ptr<QVPipelineJPEGDecoder> &decoder) {
  if (!surface) return nullptr;
  QImage pixels(surface->baseAddress(), int(surface->width()), int(surface->height()),
                qsizetype(surface->bytesPerRow()), QImage::Format_RGB32, releasePixels,
                new PixelOwner{surface, decoder});
  return std::make_shared<CGImage>(std::move(pixels));
}

} // namespace

SurfaceBackedUIImage::SurfaceBackedUIImage(const IOSurfaceRef &surface,
                                           const std::shared_ptr<QVPipelineJPEGDecoder> &decoder)
    : UIImage(imageOver(surface, decoder), 1, UIImageOrientationUp), m_surface(surface), m_decoder(decoder) {
  std::lock_guard lock(live().mutex);
  live().images.insert(this);
}

SurfaceBackedUIImage::~SurfaceBackedUIImage() {
  std::lock_guard lock(live().mutex);
  live().images.erase(this);
}

bool SurfaceBackedUIImage::isSurfaceBacked(const UIImage *image) {
  if (!image) return false;
  std::lock_guard lock(live().mutex);
  return live().images.count(image) != 0;
}

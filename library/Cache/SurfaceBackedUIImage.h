#pragma once
// An image whose pixels sit in a BGRA surface of a JPEG decoder. The surface goes back to the
// decoder's pool once the last user of the pixels is gone (the image, or a bitmap taken from it),
// and until then the decoder is kept alive.

#include "IOSurface/IOSurface.h"
#include "UIKit/UIImage.h"

#include <memory>

class QVPipelineJPEGDecoder;

class SurfaceBackedUIImage : public UIImage {
public:
  // Made with std::make_shared (the image is recognised by its address, see below).
  SurfaceBackedUIImage(const IOSurfaceRef &surface, const std::shared_ptr<QVPipelineJPEGDecoder> &decoder);
  ~SurfaceBackedUIImage();

  const std::shared_ptr<QVPipelineJPEGDecoder> &decoder() const { return m_decoder; }
  const IOSurfaceRef &ioSurface() const { return m_surface; }

  // Whether the image is one of these (UIImage carries no run-time type of its own).
  static bool isSurfaceBacked(const UIImage *image);

private:
  IOSurfaceRef m_surface;
  std::shared_ptr<QVPipelineJPEGDecoder> m_decoder;
};
using SurfaceBackedUIImagePtr = std::shared_ptr<SurfaceBackedUIImage>;

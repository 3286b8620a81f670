#pragma once
// A render operation that makes thumbnails of one image of an image file, at the pixel size needed
// and without keeping the full image.

#include "Cache/QVRenderingCacheOperation.h"
#include "Foundation/NSURL.h"

#include <cstdint>

class QVFileRenderingCacheOperation : public QVRenderingCacheOperation {
public:
  UIImagePtr generateImage(CGSize size) override;
  // The target's page-number callback receives pageNumber().
  Invocation callbackInvocationWithImage(const UIImagePtr &image) override;
  // thumbnailIndex + 1; NSNotFound stays NSNotFound.
  NSUInteger pageNumber() const;

  NSURL url() const { return m_url; }
  void setUrl(const NSURL &url) { m_url = url; }
  uint32_t thumbnailIndex() const { return m_thumbnailIndex; }
  void setThumbnailIndex(uint32_t index) { m_thumbnailIndex = index; }

protected:
  QString className() const override { return QStringLiteral("QVFileRenderingCacheOperation"); }

private:
  NSURL m_url;
  uint32_t m_thumbnailIndex = 0;
};

#pragma once
// Writes one image of the rendering cache into its persistent file, unless a row of the key is
// already there.

#include "Foundation/NSOperation.h"
#include "UIKit/UIImage.h"

#include <QString>

#include <cstdint>

class QVRenderingCacheWriteOperation : public NSOperation {
public:
  // Serialisation formats; memory-only images are never written.
  static constexpr int32_t kFormatPNG = 0;
  static constexpr int32_t kFormatJPEG = 1;
  static constexpr int32_t kFormatARGB1555 = 2;
  static constexpr int32_t kFormatMemoryOnly = -1;

  // Raises "NSIllegalState" for an empty key, a null image or a null path.
  QVRenderingCacheWriteOperation(const UIImagePtr &image, const QString &key, int32_t format,
                                 const QString &persistentCachePath);

  void main() override;

  // "image/png", "image/jpeg", "image/argb1555"; empty (and logged) for any other format.
  static QString mimeForQVRenderingCacheSerializeFormat(int32_t format);

  UIImagePtr image() const { return m_image; }
  void setImage(const UIImagePtr &image) { m_image = image; }
  const QString &key() const { return m_key; }
  int32_t serializeFormat() const { return m_format; }
  const QString &persistentCachePath() const { return m_path; }
  float compressionQuality() const { return m_compressionQuality; }
  void setCompressionQuality(float quality) { m_compressionQuality = quality; }

  QString description() const;

private:
  UIImagePtr m_image;
  const QString m_key;
  const int32_t m_format;
  const QString m_path;
  float m_compressionQuality = 0.7f;
};

#pragma once
// Writing images as PNG or JPEG (and the other formats Qt's writers know) into data.

#include "CGImage.h"
#include "CGImageProperties.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class CGImageDestination {
public:
  CGImageDestination(QByteArray *data, QByteArray format, QString type, size_t count);

  void addImage(const CGImageRef &image, const QVariantMap &properties);
  [[nodiscard]] bool finalize();

private:
  QByteArray *m_data;
  QByteArray m_format;
  QString m_type;
  size_t m_count;
  std::vector<std::pair<CGImageRef, QVariantMap>> m_images;
  bool m_finalized = false;
};
using CGImageDestinationRef = std::shared_ptr<CGImageDestination>;

// `data` receives the file at finalize and must outlive the destination. Null for a type that
// cannot be written.
CGImageDestinationRef CGImageDestinationCreateWithData(QByteArray *data, const QString &type, size_t count,
                                                       const QVariantMap &options);
// Properties: kCGImageDestinationLossyCompressionQuality (0...1) for JPEG.
void CGImageDestinationAddImage(const CGImageDestinationRef &dest, const CGImageRef &image,
                                const QVariantMap &properties);
// False (with the cause logged) when nothing or not all the images could be written.
[[nodiscard]] bool CGImageDestinationFinalize(const CGImageDestinationRef &dest);

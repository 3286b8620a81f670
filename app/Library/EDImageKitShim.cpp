#include "Library/EDImageKitShim.h"

#include "Foundation/NSString.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ED::kitshim {

CGImageRef QVGenericBookCoverCreateImage(const QString &, const QString &, float width, float height, int, int style,
                                         int colorIndex) {
  static const QRgb palette[] = {0xFFB0282C, 0xFFB98A57, 0xFF5E3B22, 0xFF3C7A3A,
                                 0xFF6FA8D6, 0xFF23406E, 0xFF5B3A78, 0xFF7A7A7A};
  const int w = std::max(1, int(std::lround(width))), h = std::max(1, int(std::lround(height)));
  QColor color = QColor::fromRgba(palette[std::clamp(colorIndex, 0, 7)]);
  if (style == 1) color = color.darker(115);
  QImage cover(w, h, QImage::Format_ARGB32_Premultiplied);
  cover.fill(color);
  return std::make_shared<::CGImage>(cover);
}

CGImageRef QVGenericBookCoverCreateImageForIdentifier(const QString &title, const QString &author, float width,
                                                      float height, int sizeClass, const QString &identifier) {
  const std::uint32_t hash = NSString::stableHash(identifier);
  return QVGenericBookCoverCreateImage(title, author, width, height, sizeClass, 1 + int(hash % 2), int((hash / 2) % 8));
}

} // namespace ED::kitshim

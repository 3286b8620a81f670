#include "Shell/Controllers/UIImage+SPI_UIImage.h"

#include "Foundation/NSLog.h"
#include "Shell/Categories/UIImage+EDAdditions.h"

#include <mutex>

UIImagePtr ED::spi_applicationIconImageForFormatPrecomposed(const UIImagePtr &image, int, bool) {
  return ED::spi_applicationIcon(image);
}

UIImagePtr ED::spi_applicationIconImageForFormatPrecomposedScale(const UIImagePtr &image, int, bool, CGFloat) {
  return ED::spi_applicationIcon(image);
}

UIImagePtr ED::spi_kitImageNamed(const QString &) {
  static std::once_flag told;
  std::call_once(told, [] { NSLogString("UIImage: the toolkit has no images of its own here"); });
  return nullptr;
}

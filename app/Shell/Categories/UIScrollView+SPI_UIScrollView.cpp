#include "Shell/Categories/UIScrollView+SPI_UIScrollView.h"

#include "Foundation/NSLog.h"

#include <mutex>

namespace ED {
void spi_setShowsBackgroundShadow(const std::shared_ptr<UIScrollView> &, bool) {
  static std::once_flag told;
  std::call_once(told,
                 [] { NSLogString("UIScrollView: no background shadow on this platform; the switch is ignored"); });
}
} // namespace ED

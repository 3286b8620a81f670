#include "Shell/Controllers/UIWebView+SPI_UIWebView.h"

#include "Foundation/NSLog.h"

#include <mutex>

void ED::spi_hideAccessoryBar(UIWebView &) {
  static std::once_flag told;
  std::call_once(told, [] { NSLogString("UIWebView: no keyboard accessory bar to hide here"); });
}

bool ED::spi_isBrowserFirstResponder(const UIWebView &) {
  static std::once_flag told;
  std::call_once(told, [] { NSLogString("UIWebView: no inner browser view here; it is never first responder"); });
  return false;
}

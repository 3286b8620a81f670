#pragma once
// The web view's inner browser view: its keyboard accessory bar and whether it holds the
// keyboard. This platform's web view has no such inner view: hiding does nothing and the answer
// is NO, each said once in the log.

#include "UIKit/UIWebView.h"

namespace ED {

void spi_hideAccessoryBar(UIWebView &webView);
bool spi_isBrowserFirstResponder(const UIWebView &webView);

} // namespace ED

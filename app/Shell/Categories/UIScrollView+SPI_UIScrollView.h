#pragma once
// The scroll view's background shadow switch.

#include "UIKit/UIScrollView.h"

#include <memory>

namespace ED {
// This platform's scroll views draw no background shadow: the call does nothing (said once in
// the log).
void spi_setShowsBackgroundShadow(const std::shared_ptr<UIScrollView> &scrollView, bool shows);
} // namespace ED

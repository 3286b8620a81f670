#pragma once

#include <cstddef>

namespace platform {
// Background tasks begun and not yet ended: tests wait for it to reach zero before they tear down
// what those tasks still use.
std::size_t openBackgroundTaskCount();
} // namespace platform

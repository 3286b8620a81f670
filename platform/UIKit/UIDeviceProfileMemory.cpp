#include "UIDeviceProfileMemory.h"

#include <atomic>

namespace {
std::atomic<unsigned long long> UIDeviceProfileMemory_bytes{1ULL << 30};
} // namespace

unsigned long long UIDeviceProfilePhysicalMemory() { return UIDeviceProfileMemory_bytes.load(); }

void UIDeviceProfileSetPhysicalMemory(unsigned long long bytes) { UIDeviceProfileMemory_bytes.store(bytes); }

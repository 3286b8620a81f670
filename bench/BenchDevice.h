#pragma once
// A built-in device profile for the length of a benchmark, the one before put back on every exit.

#include "UIKit/UIDeviceProfile.h"

namespace lumora::bench {

class ScopedDeviceProfile {
public:
  explicit ScopedDeviceProfile(const QString &name) : m_saved(UIDeviceProfile::current()) {
    UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(name));
  }
  ~ScopedDeviceProfile() { UIDeviceProfile::setCurrent(m_saved); }
  ScopedDeviceProfile(const ScopedDeviceProfile &) = delete;
  ScopedDeviceProfile &operator=(const ScopedDeviceProfile &) = delete;

private:
  UIDeviceProfile m_saved;
};

} // namespace lumora::bench

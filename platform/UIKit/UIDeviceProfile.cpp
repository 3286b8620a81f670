#include "UIDeviceProfile.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace {

UIDeviceProfile make(QString name, QString hw, QString model, QString os, UIUserInterfaceIdiom idiom, CGFloat w,
                     CGFloat h, CGFloat scale, CGFloat nativeScale = 0, CGSize native = {}) {
  UIDeviceProfile p;
  p.name = std::move(name);
  p.hardwareModel = std::move(hw);
  p.model = std::move(model);
  p.systemVersion = std::move(os);
  p.idiom = idiom;
  p.screenPoints = {w, h};
  p.scale = scale;
  p.nativeScale = nativeScale;
  p.nativePixels = native;
  return p;
}

std::mutex g_mutex;
// A profile in force is never changed or freed: a worker may be reading the one before (the
// screen's scale for a picture) while a rotation or a device switch puts the next in force. Each
// switch keeps one more profile, a few hundred bytes.
std::atomic<const UIDeviceProfile *> g_current{nullptr};
std::deque<UIDeviceProfile> &keptProfiles() {
  static std::deque<UIDeviceProfile> kept;
  return kept;
}

} // namespace

const std::vector<UIDeviceProfile> &UIDeviceProfile::builtInProfiles() {
  static const std::vector<UIDeviceProfile> profiles = [] {
    std::vector<UIDeviceProfile> v;
    v.push_back(make("phone", "iPhone7,2", "iPhone", "8.4", UIUserInterfaceIdiomPhone, 375, 667, 2));
    // The large phone renders at 3× and is downsampled to its 1080 × 1920 panel.
    v.push_back(make("phone-large", "iPhone7,1", "iPhone", "8.4", UIUserInterfaceIdiomPhone, 414, 736, 3,
                     2.608695652173913, {1080, 1920}));
    v.push_back(make("phone-small", "iPhone4,1", "iPhone", "7.1", UIUserInterfaceIdiomPhone, 320, 480, 2));
    v.push_back(make("tablet", "iPad4,1", "iPad", "8.4", UIUserInterfaceIdiomPad, 768, 1024, 2));
    return v;
  }();
  return profiles;
}

std::optional<UIDeviceProfile> UIDeviceProfile::builtInProfileNamed(const QString &name) {
  for (const auto &p : builtInProfiles()) {
    if (p.name.compare(name, Qt::CaseInsensitive) == 0) return p;
  }
  return std::nullopt;
}

QString UIDeviceProfile::defaultProfileName() { return QStringLiteral("phone"); }

const UIDeviceProfile &UIDeviceProfile::current() {
  if (const UIDeviceProfile *profile = g_current.load(std::memory_order_acquire)) return *profile;
  std::lock_guard lock(g_mutex);
  if (!g_current.load(std::memory_order_relaxed)) {
    keptProfiles().push_back(*builtInProfileNamed(defaultProfileName()));
    g_current.store(&keptProfiles().back(), std::memory_order_release);
  }
  return *g_current.load(std::memory_order_relaxed);
}

void UIDeviceProfile::setCurrent(const UIDeviceProfile &profile) {
  std::lock_guard lock(g_mutex);
  keptProfiles().push_back(profile); // a deque's push leaves the profiles before where they are
  g_current.store(&keptProfiles().back(), std::memory_order_release);
}

CGSize UIDeviceProfile::orientedPoints() const {
  return isLandscape() ? CGSize{screenPoints.height, screenPoints.width} : screenPoints;
}

#include "UIDeviceProfile.h"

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

UIDeviceProfile &currentStorage() {
  static UIDeviceProfile profile = *UIDeviceProfile::builtInProfileNamed(UIDeviceProfile::defaultProfileName());
  return profile;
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
  std::lock_guard lock(g_mutex);
  return currentStorage();
}

void UIDeviceProfile::setCurrent(const UIDeviceProfile &profile) {
  std::lock_guard lock(g_mutex);
  currentStorage() = profile;
}

CGSize UIDeviceProfile::orientedPoints() const {
  return isLandscape() ? CGSize{screenPoints.height, screenPoints.width} : screenPoints;
}

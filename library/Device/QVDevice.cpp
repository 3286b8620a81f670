#include "QVDevice.h"

#include "Foundation/NSString.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace {

// A one-time answer that tests can forget. Concurrent first calls compute once; a reset may meet a
// worker still asking, so both go under the answer's own lock.
template <typename T> class Once {
public:
  template <typename F> T get(F compute) {
    std::lock_guard lock(m_mutex);
    if (!m_value) m_value = compute();
    return *m_value;
  }
  void reset() {
    std::lock_guard lock(m_mutex);
    m_value.reset();
  }

private:
  std::mutex m_mutex;
  std::optional<T> m_value;
};

Once<std::int32_t> g_versionCode;
std::atomic<int> g_idiom{-1}; // -1 not computed, else 0/1
std::atomic<int> g_multitasking{-1};
Once<bool> g_pod, g_pad1_1, g_pod3_1, g_phone2_1, g_phone7_1, g_phone7_2, g_cores, g_width414, g_width375;
std::atomic<bool> g_portraitLatch{false};

std::int32_t versionCode() {
  return g_versionCode.get([] {
    static const std::pair<const char *, std::int32_t> thresholds[] = {
        {"3.2", 0},     {"4.0", 30200}, {"4.1", 40000}, {"4.2", 40100}, {"4.3", 40200}, {"5.0", 40300}, {"5.1", 50000},
        {"6.0", 50100}, {"6.1", 60000}, {"6.2", 60100}, {"7.1", 70000}, {"8.0", 70100}, {"8.1", 80000}, {"9.0", 80100},
    };
    const QString version = UIDevice::currentDevice()->systemVersion();
    for (const auto &[below, code] : thresholds) {
      if (NSString::compare(version, QString::fromLatin1(below), NSNumericSearch) == NSOrderedAscending) return code;
    }
    return std::int32_t(99999);
  });
}

bool modelHasPrefix(Once<bool> &once, const char *prefix) {
  return once.get([prefix] { return platform::hardwareMachine().startsWith(QLatin1String(prefix)); });
}

// Width of the current screen mode compared with a width in points, in double precision.
double modeWidth() {
  const auto mode = UIScreen::mainScreen()->currentMode();
  return mode ? mode->size.width : 0.0;
}

constexpr double kFloatEpsilon = 1.1920928955078125e-7;

} // namespace

#define QV_DEFINE_VERSION(major, minor, code)                                                                          \
  bool QVSystemVersionAtMost##major##_##minor() { return versionCode() <= code; }                                      \
  bool QVSystemVersionIs##major##_##minor() { return versionCode() == code; }                                          \
  bool QVSystemVersionAtLeast##major##_##minor() { return versionCode() >= code; }

QV_DEFINE_VERSION(3, 2, 30200)
QV_DEFINE_VERSION(4, 0, 40000)
QV_DEFINE_VERSION(4, 1, 40100)
QV_DEFINE_VERSION(4, 2, 40200)
QV_DEFINE_VERSION(4, 3, 40300)
QV_DEFINE_VERSION(5, 0, 50000)
QV_DEFINE_VERSION(5, 1, 50100)
QV_DEFINE_VERSION(6, 0, 60000)
QV_DEFINE_VERSION(6, 1, 60100)
QV_DEFINE_VERSION(7, 0, 70000)
QV_DEFINE_VERSION(7, 1, 70100)
QV_DEFINE_VERSION(8, 0, 80000)

#undef QV_DEFINE_VERSION

bool QVDeviceIsPadIdiom() {
  // A plain computed flag: two first callers may both ask, and store the same answer.
  int v = g_idiom.load(std::memory_order_relaxed);
  if (v < 0) {
    const auto idiom = UIDevice::currentDevice()->userInterfaceIdiom();
    v = (idiom && *idiom != UIUserInterfaceIdiomPhone) ? 1 : 0;
    g_idiom.store(v, std::memory_order_relaxed);
  }
  return v == 1;
}

bool QVDeviceIsPhoneIdiom() { return !QVDeviceIsPadIdiom(); }

bool QVDeviceSupportsMultitasking() {
  int v = g_multitasking.load(std::memory_order_relaxed);
  if (v < 0) {
    const auto answer = UIDevice::currentDevice()->isMultitaskingSupported();
    v = (answer && *answer) ? 1 : 0;
    g_multitasking.store(v, std::memory_order_relaxed);
  }
  return v == 1;
}

bool QVDeviceIsPodTouch() { return modelHasPrefix(g_pod, "iPod"); }
bool QVDeviceModelIsPad1_1() { return modelHasPrefix(g_pad1_1, "iPad1,1"); }
bool QVDeviceModelIsPod3_1() { return modelHasPrefix(g_pod3_1, "iPod3,1"); }
bool QVDeviceModelIsPhone2_1() { return modelHasPrefix(g_phone2_1, "iPhone2,1"); }
bool QVDeviceModelIsPhone7_1() { return modelHasPrefix(g_phone7_1, "iPhone7,1"); }
bool QVDeviceModelIsPhone7_2() { return modelHasPrefix(g_phone7_2, "iPhone7,2"); }

bool QVDeviceIsARMv6() { return platform::sysctlInt(QStringLiteral("hw.cpusubtype")).value_or(0) == 6; }

bool QVDeviceHasMultipleCores() {
  return g_cores.get([] { return platform::sysctlInt(QStringLiteral("hw.ncpu")).value_or(1) != 1; });
}

bool QVStatusBarIsPortrait() {
  const auto app = UIApplication::sharedApplication();
  if (!app) return false;
  const auto o = app->statusBarOrientation();
  return o == UIInterfaceOrientationPortrait || o == UIInterfaceOrientationPortraitUpsideDown;
}

bool QVStatusBarIsLandscape() {
  const auto app = UIApplication::sharedApplication();
  if (!app) return false;
  const auto o = app->statusBarOrientation();
  return o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
}

bool QVIsPortraitOrientation() {
  const bool statusBar = QVStatusBarIsPortrait();
  if (g_portraitLatch.load()) return statusBar;
  const auto device = UIDevice::currentDevice()->orientation();
  if (device == UIDeviceOrientationPortrait) {
    if (statusBar) g_portraitLatch = true;
    return true;
  }
  const bool answer = device == UIDeviceOrientationPortraitUpsideDown;
  if (answer == statusBar) g_portraitLatch = true;
  return answer;
}

bool QVScreenIsRetina() { return UIScreen::mainScreen()->scale() > 1.0; }

bool QVScreenIsTallPhone() {
  if (QVDeviceIsPadIdiom()) return false;
  const auto screen = UIScreen::mainScreen();
  if (versionCode() < 80000) return screen->bounds().size.height >= 568;
  return screen->nativeBounds().size.height / screen->nativeScale() >= 568;
}

bool QVScreenIsShortPhone() {
  if (QVDeviceIsPadIdiom()) return false;
  return !QVScreenIsTallPhone();
}

bool QVScreenWidthAtLeast414() {
  return g_width414.get([] { return modeWidth() >= UIScreen::mainScreen()->scale() * 414.0 - kFloatEpsilon; });
}

bool QVScreenWidthFrom375To414() {
  return g_width375.get([] {
    const double w = modeWidth(), s = UIScreen::mainScreen()->scale();
    return w >= s * 375.0 - kFloatEpsilon && w < s * 414.0 - kFloatEpsilon;
  });
}

namespace QV::testing {

void resetDeviceAnswers() {
  g_versionCode.reset();
  g_idiom = -1;
  g_multitasking = -1;
  for (Once<bool> *o :
       {&g_pod, &g_pad1_1, &g_pod3_1, &g_phone2_1, &g_phone7_1, &g_phone7_2, &g_cores, &g_width414, &g_width375})
    o->reset();
  g_portraitLatch = false;
}

} // namespace QV::testing

#include "UIApplicationMain.h"

#include "PlatformWindow.h"
#include "UIApplication.h"
#include "UIApplicationDelegate.h"

#include "Foundation/_DispatchIdle.h"

#include <QGuiApplication>
#include <QHash>
#include <QTimer>

#include <cstdio>
#include <mutex>

namespace {
struct UIApplicationMain_Registry {
  std::mutex mutex;
  QHash<QString, platform::UIApplicationFactory> applications;
  QHash<QString, platform::UIApplicationDelegateFactory> delegates;
  std::function<int()> willLaunch;
  std::function<void(platform::HostWindow &)> didLaunch;
};

UIApplicationMain_Registry &UIApplicationMain_registry() {
  static UIApplicationMain_Registry r;
  return r;
}
} // namespace

namespace platform {
void registerApplicationClass(const QString &name, UIApplicationFactory factory) {
  std::lock_guard lock(UIApplicationMain_registry().mutex);
  UIApplicationMain_registry().applications.insert(name, std::move(factory));
}

void registerApplicationDelegateClass(const QString &name, UIApplicationDelegateFactory factory) {
  std::lock_guard lock(UIApplicationMain_registry().mutex);
  UIApplicationMain_registry().delegates.insert(name, std::move(factory));
}

void setApplicationWillLaunchHandler(std::function<int()> handler) {
  std::lock_guard lock(UIApplicationMain_registry().mutex);
  UIApplicationMain_registry().willLaunch = std::move(handler);
}

void setApplicationDidLaunchHandler(std::function<void(HostWindow &host)> handler) {
  std::lock_guard lock(UIApplicationMain_registry().mutex);
  UIApplicationMain_registry().didLaunch = std::move(handler);
}
} // namespace platform

int UIApplicationMain(int argc, char **argv, const QString &principalClassName, const QString &delegateClassName) {
  QGuiApplication qtApplication(argc, argv);
  platform::UIApplicationFactory makeApplication;
  platform::UIApplicationDelegateFactory makeDelegate;
  std::function<int()> willLaunch;
  std::function<void(platform::HostWindow &)> didLaunch;
  {
    auto &r = UIApplicationMain_registry();
    std::lock_guard lock(r.mutex);
    makeApplication = r.applications.value(principalClassName);
    makeDelegate = r.delegates.value(delegateClassName);
    willLaunch = r.willLaunch;
    didLaunch = r.didLaunch;
  }
  if (willLaunch)
    if (const int status = willLaunch()) return status;
  if (!principalClassName.isEmpty() && !makeApplication) {
    std::fprintf(stderr, "UIApplicationMain: no application class named %s\n", qPrintable(principalClassName));
    return 1;
  }
  if (!delegateClassName.isEmpty() && !makeDelegate) {
    std::fprintf(stderr, "UIApplicationMain: no delegate class named %s\n", qPrintable(delegateClassName));
    return 1;
  }
  const auto application = makeApplication ? makeApplication() : std::make_shared<UIApplication>();
  const auto delegate = makeDelegate ? makeDelegate() : nullptr;

  platform::HostWindow host(false);
  host.show();
  // The launch runs inside the loop, as the platform starts it.
  QTimer::singleShot(0, &qtApplication, [&] {
    platform::launchApplication(application, delegate);
    if (didLaunch) didLaunch(host);
  });
  const int status = qtApplication.exec();
  // A quit without the window closing (a screenshot run, a signal) still ends the application.
  platform::closeApplication();
  // Background writes still running would meet static objects already destroyed.
  if (!platform::waitForIdleWorkers(5000)) std::fprintf(stderr, "lumora: background work still running at exit\n");
  return status;
}

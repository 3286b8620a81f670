#include "Shell/EDLaunchOptions.h"

#include "Foundation/NSPathUtilities.h"
#include "UIKit/PlatformWindow.h"
#include "UIKit/UIDeviceProfile.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);

  QString error;
  const auto options = EDLaunchOptions::parse(arguments, &error);
  if (!options) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  if (options->help) {
    std::fputs(qPrintable(EDLaunchOptions::usage()), stdout);
    return 0;
  }
  if (options->listDevices) {
    for (const auto &p : UIDeviceProfile::builtInProfiles()) {
      std::printf("%-12s %-10s OS %-4s %g x %g points, scale %g\n", qPrintable(p.name), qPrintable(p.hardwareModel),
                  qPrintable(p.systemVersion), p.screenPoints.width, p.screenPoints.height, p.scale);
    }
    return 0;
  }

  QString device = options->device;
  if (device.isEmpty()) device = qEnvironmentVariable("LUMORA_DEVICE");
  if (!device.isEmpty()) {
    const auto profile = UIDeviceProfile::builtInProfileNamed(device);
    if (!profile) {
      std::fprintf(stderr, "lumora: unknown device '%s' (--device list shows the devices)\n", qPrintable(device));
      return 2;
    }
    UIDeviceProfile::setCurrent(*profile);
  }
  if (!options->dataDir.isEmpty()) platform::setDataDirectory(options->dataDir);
  if (!options->applyNetworkSettings(&error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }

  const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (options->offscreen || (noDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")))
    qputenv("QT_QPA_PLATFORM", "offscreen");

  QGuiApplication app(argc, argv);
  platform::HostWindow window;
  window.show();

  if (!options->screenshotPath.isEmpty()) {
    const QString path = options->screenshotPath;
    QTimer::singleShot(0, &app, [&window, path] {
      if (!window.renderToImage().save(path, "PNG")) {
        std::fprintf(stderr, "lumora: could not write the screenshot to %s\n", qPrintable(path));
        QCoreApplication::exit(1);
        return;
      }
      QCoreApplication::exit(0);
    });
  }
  return app.exec();
}

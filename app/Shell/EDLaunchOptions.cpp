#include "EDLaunchOptions.h"

#include "UIKit/UIDeviceProfile.h"

std::optional<EDLaunchOptions> EDLaunchOptions::parse(const QStringList &arguments, QString *error) {
  EDLaunchOptions options;
  auto fail = [&](const QString &message) -> std::optional<EDLaunchOptions> {
    if (error) *error = message;
    return std::nullopt;
  };
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString &arg = arguments[i];
    auto value = [&](QString *out) {
      const qsizetype eq = arg.indexOf(QLatin1Char('='));
      if (eq > 0) {
        *out = arg.mid(eq + 1);
        return !out->isEmpty();
      }
      if (i + 1 >= arguments.size()) return false;
      *out = arguments[++i];
      return !out->isEmpty();
    };
    const QString name = arg.section(QLatin1Char('='), 0, 0);
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
      options.help = true;
    } else if (name == QLatin1String("--offscreen")) {
      options.offscreen = true;
    } else if (name == QLatin1String("--device")) {
      if (!value(&options.device)) return fail(QStringLiteral("lumora: --device needs a name (--device list)"));
      if (options.device == QLatin1String("list")) {
        options.listDevices = true;
      } else if (!UIDeviceProfile::builtInProfileNamed(options.device)) {
        return fail(QStringLiteral("lumora: unknown device '%1' (--device list shows the devices)").arg(options.device));
      }
    } else if (name == QLatin1String("--data-dir")) {
      if (!value(&options.dataDir)) return fail(QStringLiteral("lumora: --data-dir needs a folder"));
    } else if (name == QLatin1String("--screenshot")) {
      if (!value(&options.screenshotPath)) return fail(QStringLiteral("lumora: --screenshot needs a file path"));
    } else {
      return fail(QStringLiteral("lumora: unknown option '%1' (--help lists the options)").arg(arg));
    }
  }
  return options;
}

QString EDLaunchOptions::usage() {
  return QStringLiteral(
      "Usage: lumora [options]\n"
      "  --device NAME      device profile to run as (--device list shows them)\n"
      "  --data-dir DIR     folder for the application's documents, library and caches\n"
      "  --offscreen        run without a display (chosen when there is none)\n"
      "  --screenshot PATH  write the window as PNG once started, then quit\n"
      "  --help             show this text\n");
}

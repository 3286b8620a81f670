#pragma once
// Command-line options of the lumora executable.

#include <QString>
#include <QStringList>

#include <optional>

struct EDLaunchOptions {
  QString device;
  QString dataDir;
  QString screenshotPath;
  bool offscreen = false;
  bool help = false;
  bool listDevices = false;

  // Parses arguments (without the program name). On a bad argument, answers nothing and sets
  // `error` to a one-line message.
  static std::optional<EDLaunchOptions> parse(const QStringList &arguments, QString *error);
  static QString usage();
};

#pragma once
// Command-line options of the lumora executable.

#include <QString>
#include <QStringList>

#include <optional>

struct EDLaunchOptions {
  QString device;
  QString dataDir;
  QString screenshotPath;
  // "landscape" or "portrait" (empty: the profile's own, portrait).
  QString orientation;
  bool offscreen = false;
  bool help = false;
  bool listDevices = false;
  // Developer settings for running against local servers: every load goes through this HTTP
  // proxy, and the certificates of this PEM file are trusted besides the system's. Verification
  // stays on.
  QString networkProxyHost;
  quint16 networkProxyPort = 0;
  QString trustAnchorPath;
  // A URL (or a document's path) handed to the application as if another application opened it.
  QString openURL;
  // Developer setting: signs this store account in at start, with the password taken from the
  // environment variable LUMORA_SIGN_IN_PASSWORD (never from the command line, never logged).
  QString signInAccount;

  // Parses arguments (without the program name). On a bad argument, answers nothing and sets
  // `error` to a one-line message.
  static std::optional<EDLaunchOptions> parse(const QStringList &arguments, QString *error);
  static QString usage();

  // Hands the network settings to the platform's URL loading. False, with a one-line `error`,
  // when the trust anchor cannot be read or holds no certificate; nothing is applied then.
  [[nodiscard]] bool applyNetworkSettings(QString *error) const;
};

#include "EDLaunchOptions.h"

#include "Foundation/NSURLConnection.h"
#include "UIKit/UIDeviceProfile.h"

#include <QFile>
#include <QSslCertificate>
#include <QUrl>

namespace {

// "host:port" with a port from 1 to 65535; an IPv6 host in brackets.
bool parseHostAndPort(const QString &text, QString *host, quint16 *port) {
  const QUrl url(QStringLiteral("http://") + text);
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || !url.path().isEmpty() || url.hasQuery() ||
      url.hasFragment() || url.port() <= 0)
    return false;
  *host = url.host();
  *port = quint16(url.port());
  return true;
}

} // namespace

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
      // The next option is no value: "--screenshot --help" lacks the path.
      if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(QLatin1String("--"))) return false;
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
        return fail(
            QStringLiteral("lumora: unknown device '%1' (--device list shows the devices)").arg(options.device));
      }
    } else if (name == QLatin1String("--orientation")) {
      if (!value(&options.orientation) ||
          (options.orientation != QLatin1String("landscape") && options.orientation != QLatin1String("portrait")))
        return fail(QStringLiteral("lumora: --orientation needs landscape or portrait"));
    } else if (name == QLatin1String("--data-dir")) {
      if (!value(&options.dataDir)) return fail(QStringLiteral("lumora: --data-dir needs a folder"));
    } else if (name == QLatin1String("--network-proxy")) {
      QString proxy;
      if (!value(&proxy) || !parseHostAndPort(proxy, &options.networkProxyHost, &options.networkProxyPort))
        return fail(QStringLiteral("lumora: --network-proxy needs host:port"));
    } else if (name == QLatin1String("--trust-anchor")) {
      if (!value(&options.trustAnchorPath)) return fail(QStringLiteral("lumora: --trust-anchor needs a PEM file"));
    } else if (name == QLatin1String("--open")) {
      if (!value(&options.openURL)) return fail(QStringLiteral("lumora: --open needs a URL or a file"));
    } else if (name == QLatin1String("--sign-in")) {
      if (!value(&options.signInAccount)) return fail(QStringLiteral("lumora: --sign-in needs a store account name"));
    } else if (name == QLatin1String("--screenshot")) {
      if (!value(&options.screenshotPath)) return fail(QStringLiteral("lumora: --screenshot needs a file path"));
    } else {
      return fail(QStringLiteral("lumora: unknown option '%1' (--help lists the options)").arg(arg));
    }
  }
  return options;
}

QString EDLaunchOptions::usage() {
  return QStringLiteral("Usage: lumora [options]\n"
                        "  --device NAME      device profile to run as (--device list shows them)\n"
                        "  --orientation landscape|portrait  how the device is held at start (Ctrl+Left and\n"
                        "                     Ctrl+Right turn it while running)\n"
                        "  --data-dir DIR     folder for the application's documents, library and caches\n"
                        "  --offscreen        run without a display (chosen when there is none)\n"
                        "  --screenshot PATH  write the first screen as PNG once start-up and the first syncs are\n"
                        "                     done, then quit\n"
                        "  --open URL         hand a URL (or a document's path) to the application\n"
                        "  --sign-in ACCOUNT  sign this store account in, password from LUMORA_SIGN_IN_PASSWORD\n"
                        "                     (development)\n"
                        "  --network-proxy HOST:PORT  send every request through this HTTP proxy (development)\n"
                        "  --trust-anchor PEMFILE     trust these certificate authorities too (development)\n"
                        "  --help             show this text\n");
}

bool EDLaunchOptions::applyNetworkSettings(QString *error) const {
  QList<QSslCertificate> anchors;
  if (!trustAnchorPath.isEmpty()) {
    QFile file(trustAnchorPath);
    if (!file.open(QIODevice::ReadOnly)) {
      if (error) *error = QStringLiteral("lumora: --trust-anchor %1: %2").arg(trustAnchorPath, file.errorString());
      return false;
    }
    anchors = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (anchors.isEmpty()) {
      if (error) *error = QStringLiteral("lumora: --trust-anchor %1 holds no PEM certificate").arg(trustAnchorPath);
      return false;
    }
  }
  if (!networkProxyHost.isEmpty()) {
    platform::setURLLoadingProxy(networkProxyHost, networkProxyPort);
    qInfo("lumora: every request goes through the proxy %s:%u", qPrintable(networkProxyHost),
          unsigned(networkProxyPort));
  }
  for (const QSslCertificate &anchor : anchors) {
    if (!platform::addTrustedCertificateAuthority(anchor)) {
      if (error)
        *error = QStringLiteral("lumora: --trust-anchor %1: \"%2\" has no name constraints limiting the hosts it "
                                "may name")
                     .arg(trustAnchorPath, anchor.subjectDisplayName());
      return false;
    }
    qInfo("lumora: trusting the certificate authority \"%s\" from %s", qPrintable(anchor.subjectDisplayName()),
          qPrintable(trustAnchorPath));
  }
  return true;
}

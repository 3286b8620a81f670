#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRLoginService.h"
#include "Network/LMRQXSession.h"
#include "Shell/App/EDApplication.h"
#include "Shell/App/EDController.h"
#include "Shell/App/EDDeveloperSignIn.h"
#include "Shell/EDLaunchOptions.h"

#include "Foundation/NSDataDirectoryCheck.h"
#include "Foundation/NSOperation.h"
#include "Foundation/NSPathUtilities.h"
#include "UIKit/PlatformWindow.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIApplicationMain.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIDeviceProfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The first real screen: start-up has finished, the developer sign-in (when asked) has answered
// and the course library's queues have stayed empty for a second; once a teacher is known or
// signing in, the screen also waits for the teacher's course list (no library work). Bounded: after two
// minutes the screen is written as it is and the run fails.
void main_screenshotWhenSettled(platform::HostWindow &host, const QString &path, std::shared_ptr<bool> signInDone) {
  auto *timer = new QTimer(&host);
  auto clock = std::make_shared<QElapsedTimer>();
  auto idleSince = std::make_shared<qint64>(-1);
  auto teacherListAnswered = std::make_shared<std::atomic<bool>>(false);
  clock->start();
  // A failed fetch posts nothing: such a run ends at the bound below.
  LMRQXSession::registerForCourseListUpdateNotification(
      timer, [teacherListAnswered](const NSNotification &) { *teacherListAnswered = true; });
  QObject::connect(timer, &QTimer::timeout, &host, [&host, path, signInDone, clock, idleSince, timer,
                                                    teacherListAnswered] {
    const auto controller = EDController::sharedController();
    bool busy = !controller || !controller->isStartupFinished() || !*signInDone;
    if (!busy && !*teacherListAnswered && EDUtil::teacherFeaturesSupported()) {
      // Signed in, signing in, or a teacher from an earlier launch whose sign-in is still to come
      // back: the wake and its re-authentication leave the library idle for seconds under load.
      const auto session = LMRQXSession::sharedInstance();
      const auto login = LMRLoginService::sharedInstance();
      busy = (session && session->isLoggedInTeacher()) || (login && login->isLoggingIn()) ||
             LMRDefaultsTeacherStatus::isTeacher();
    }
    if (!busy) {
      const auto library = EDCourseLibrary::sharedInstance();
      busy = library->syncQueue()->operationCount() || library->serverCourseListSyncQueue()->operationCount() ||
             library->serverCoursesSyncQueue()->operationCount() || library->enhancedFeedParseQueue()->operationCount();
    }
    const qint64 now = clock->elapsed();
    if (busy)
      *idleSince = -1;
    else if (*idleSince < 0)
      *idleSince = now;
    const bool settled = *idleSince >= 0 && now - *idleSince >= 1000;
    const bool late = now > 120000;
    if (!settled && !late) return;
    timer->stop();
    if (late) std::fprintf(stderr, "lumora: start-up did not settle within two minutes; writing the screen as it is\n");
    if (!host.renderToImage().save(path, "PNG")) {
      std::fprintf(stderr, "lumora: could not write the screenshot to %s\n", qPrintable(path));
      QCoreApplication::exit(1);
      return;
    }
    QCoreApplication::exit(late ? 1 : 0);
  });
  timer->start(100);
}

} // namespace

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
  // Held turned to the left before anything is on screen: the interface starts turned with it.
  if (options->orientation == QLatin1String("landscape"))
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
  if (!options->dataDir.isEmpty()) platform::setDataDirectory(options->dataDir);
  // A folder that cannot hold the store would leave the library in memory only and lose the session.
  QString reason;
  if (!platform::prepareDataDirectory(platform::dataDirectory(), &reason)) {
    std::fprintf(stderr, "lumora: cannot use the data folder %s: %s\n", qPrintable(platform::dataDirectory()),
                 qPrintable(reason));
    return 1;
  }

  QString password;
  if (!options->signInAccount.isEmpty()) {
    password = qEnvironmentVariable("LUMORA_SIGN_IN_PASSWORD");
    qunsetenv("LUMORA_SIGN_IN_PASSWORD");
    if (password.isEmpty()) {
      std::fprintf(stderr, "lumora: --sign-in needs the password in LUMORA_SIGN_IN_PASSWORD\n");
      return 2;
    }
  }

  const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (options->offscreen || (noDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")))
    qputenv("QT_QPA_PLATFORM", "offscreen");

  if (!options->openURL.isEmpty()) {
    // A path that exists is a document; anything else is taken as a URL.
    const QFileInfo file(options->openURL);
    const NSURL url =
        file.exists() ? NSURL::fileURLWithPath(file.absoluteFilePath()) : NSURL::URLWithString(options->openURL);
    if (url.isNil()) {
      std::fprintf(stderr, "lumora: --open: '%s' is neither a file nor a URL\n", qPrintable(options->openURL));
      return 2;
    }
    // Before the launch: it reaches the delegate with the launch's options (a document is copied
    // into the inbox now).
    if (!platform::openURLFromApplication(url, QString())) return 2;
  }

  auto signInDone = std::make_shared<bool>(options->signInAccount.isEmpty());
  const QString account = options->signInAccount;
  const QString screenshot = options->screenshotPath;
  // Certificates are read once the Qt application exists: the TLS backends it finds need it.
  const EDLaunchOptions settings = *options;
  platform::setApplicationWillLaunchHandler([settings] {
    QString problem;
    if (settings.applyNetworkSettings(&problem)) return 0;
    std::fprintf(stderr, "%s\n", qPrintable(problem));
    return 2;
  });
  platform::setApplicationDidLaunchHandler(
      [account, password, screenshot, signInDone](platform::HostWindow &host) mutable {
        if (!account.isEmpty()) {
          EDDeveloperSignIn(account, password, [signInDone](bool) { *signInDone = true; });
          password.clear();
        }
        if (!screenshot.isEmpty()) main_screenshotWhenSettled(host, screenshot, signInDone);
      });

  EDRegisterApplicationClasses();
  const int status = UIApplicationMain(argc, argv, QStringLiteral("EDApplication"), QStringLiteral("EDController"));
  // As on the device, the process ends here: the application has saved its state when it
  // terminated, and the shared services' static destructors would run in no useful order.
  std::fflush(nullptr);
  std::_Exit(status);
}

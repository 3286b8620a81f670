#pragma once
// Controllers that note each callback as "name:event" in one shared log, and a tablet fixture
// with a full-screen window.

#include "LumoraTest.h"

#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIViewControllerTransitioning.h"
#include "UIKit/UIWindow.h"

#include <QStringList>

#include <ostream>

namespace lumora::test {

class Traced : public UIViewController {
public:
  Traced(QString name, std::shared_ptr<QStringList> log) : m_name(std::move(name)), m_log(std::move(log)) {}

  void viewDidLoad() override { note("load"); }
  void viewWillAppear(bool) override {
    note(isBeingPresented() ? "willAppear(presented)" : "willAppear");
    if (onWillAppear) onWillAppear();
  }
  void viewDidAppear(bool) override {
    note("didAppear");
    if (onDidAppear) onDidAppear();
  }
  void viewWillDisappear(bool) override { note(isBeingDismissed() ? "willDisappear(dismissed)" : "willDisappear"); }
  void viewDidDisappear(bool) override { note("didDisappear"); }
  void willMoveToParentViewController(const UIViewControllerPtr &p) override { note(p ? "willMove" : "willMove(nil)"); }
  void didMoveToParentViewController(const UIViewControllerPtr &p) override { note(p ? "didMove" : "didMove(nil)"); }
  bool shouldAutomaticallyForwardAppearanceMethods() const override { return forwards; }

  bool shouldAutorotate() const override { return autorotates; }
  NSUInteger supportedInterfaceOrientations() const override { return mask; }
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation o, double d) override {
    note(QStringLiteral("willRotate %1 %2").arg(int(o)).arg(d));
  }
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation o, double) override {
    note(QStringLiteral("willAnimate %1").arg(int(o)));
  }
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation o) override {
    note(QStringLiteral("didRotate %1").arg(int(o)));
  }
  void viewWillTransitionToSizeWithTransitionCoordinator(
      const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) override {
    note(QStringLiteral("toSize %1x%2").arg(size.width).arg(size.height));
    UIViewController::viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
  }
  bool prefersStatusBarHidden() const override { return hidesStatusBar; }
  UIViewControllerPtr childViewControllerForStatusBarHidden() const override { return statusBarChild.lock(); }

  void note(const QString &what) { m_log->append(m_name + u':' + what); }
  void note(const char *what) { note(QLatin1String(what)); }

  std::function<void()> onWillAppear, onDidAppear;
  bool forwards = true;
  bool autorotates = true;
  bool hidesStatusBar = false;
  std::weak_ptr<UIViewController> statusBarChild;
  NSUInteger mask = UIInterfaceOrientationMaskAll;

private:
  QString m_name;
  std::shared_ptr<QStringList> m_log;
};

class ControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    log = std::make_shared<QStringList>();
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  }
  void TearDown() override {
    // Nothing of one test may run into the next.
    advance(10);
    window.reset();
    LumoraTest::TearDown();
  }
  // The tablet on another system version.
  void useSystem(const QString &version) {
    UIDeviceProfile p = UIDeviceProfile::current();
    p.systemVersion = version;
    useProfile(p);
  }
  std::shared_ptr<Traced> make(const QString &name) { return std::make_shared<Traced>(name, log); }
  // A root controller on the visible key window.
  std::shared_ptr<Traced> showRoot(const QString &name = QStringLiteral("root")) {
    auto root = make(name);
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    take();
    return root;
  }
  // What was logged since the last call, comma-separated.
  std::string take() { return trace(std::exchange(*log, {})); }
  static std::string trace(const QStringList &events) { return events.join(QStringLiteral(", ")).toStdString(); }

  std::shared_ptr<QStringList> log;
  UIWindowPtr window;
};

} // namespace lumora::test

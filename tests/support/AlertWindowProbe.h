#pragma once
// The alert that shows in the alert window, found and tapped as a user would, with a key window
// for the taps while the probe lives.

#include "UIKit/PlatformInput.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

namespace lumora::test {

// The first alert view in the view's tree.
inline UIAlertViewPtr alertViewInTree(const UIViewPtr &view) {
  if (!view) return nullptr;
  if (auto alert = std::dynamic_pointer_cast<UIAlertView>(view)) return alert;
  for (const auto &sub : view->subviews())
    if (auto alert = alertViewInTree(sub)) return alert;
  return nullptr;
}

class AlertWindowProbe {
public:
  AlertWindowProbe() {
    platform::resetTouches();
    m_window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    m_window->makeKeyAndVisible();
  }
  // Takes down whatever still shows.
  ~AlertWindowProbe() {
    _UIAlertWindow::reset();
    platform::resetTouches();
  }
  AlertWindowProbe(const AlertWindowProbe &) = delete;
  AlertWindowProbe &operator=(const AlertWindowProbe &) = delete;

  // The alert on top; null when none shows.
  static UIAlertViewPtr alert() { return alertViewInTree(_UIAlertWindow::current()); }
  static void tap(const UIAlertViewPtr &alert, NSInteger buttonIndex) {
    UIEventGenerator(_UIAlertWindow::current()).tapView(alert->buttonViewAtIndex(buttonIndex));
  }

private:
  UIWindowPtr m_window;
};

} // namespace lumora::test

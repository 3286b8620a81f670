#pragma once
// The base of the application's plain (non-table) screens: fixed layout defaults, and whether the
// screen is on show.

#include "Themes/QVTheme.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDViewController;
using EDViewControllerPtr = std::shared_ptr<EDViewController>;

class EDViewController : public UIViewController {
public:
  EDViewController();
  EDViewController(const QString &nibName, const std::shared_ptr<NSBundle> &bundle);

  // YES from viewWillAppear until viewDidDisappear.
  bool isVisible() const { return m_visible; }
  // Set and read by subclasses; the base never reads it.
  QVThemePtr theme() const { return m_theme; }
  void setTheme(const QVThemePtr &theme) { m_theme = theme; }

  // No automatic scroll-view insets; no extended layout on the phone, the bottom edge only on the
  // pad. Subclasses call these overrides.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

private:
  bool m_visible = false;
  QVThemePtr m_theme;
};

#pragma once
// The themed back item: the theme's chevron-and-title back button as the item's view, greyed and
// faded while the item is disabled.

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"

class EDBackBarButtonItem : public UIBarButtonItem {
public:
  // initWithTitle:target:action:.
  EDBackBarButtonItem(const QString &title, const UIActionTargetPtr &target, const QString &action);

  UIButtonPtr backButton() const { return m_backButton; }
  void setBackButton(const UIButtonPtr &button) { m_backButton = button; }

  void setEnabled(bool enabled) override;

  static constexpr CGFloat kDisabledAlpha = 0.45;

private:
  UIButtonPtr m_backButton;
};

#pragma once
// Platform layer (internal): the on-screen keyboard as drawn, in a window of its own above the
// application's windows and the alerts. It shows a plain key layout for the device profile (phone
// or tablet, either orientation) at the frame the keyboard notifications give, slides with them,
// and types what its keys say into the first responder. Only the keys take touches: elsewhere the
// window lets them through to the windows below.

#include "UIWindow.h"

#include <memory>

class _UIKeyboardWindow : public UIWindow {
public:
  static constexpr UIWindowLevel kLevel = UIWindowLevelAlert + 1;

  // The keyboard comes up (again, for another input) or goes down, over the notifications'
  // animation; the window shows while the keyboard is up or on its way down.
  static void keyboardWillMove(bool show);
  // The window while it shows; null otherwise.
  static std::shared_ptr<_UIKeyboardWindow> current();
  // The view that draws the keys (null without a window).
  static UIViewPtr keyboardView();
  // The title the return key shows for the first responder ("return", "Go", "Search", ...).
  static QString returnKeyTitle();
  // Where a key of the page shown is, in screen coordinates once the keyboard is up: a character,
  // "space", the return key's title, "shift", "delete", "dismiss" or a page key ("123", "ABC").
  // Null for a key not shown.
  static CGRect keyFrame(const QString &name);
  // Tests: the window goes at once.
  static void reset();

  _UIKeyboardWindow();
  void layoutSubviews() override;
  UIViewPtr hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) override;

private:
  UIViewPtr m_interface; // takes the interface's turn before OS 8
  UIViewPtr m_keyboard;
  bool m_up = false;
};

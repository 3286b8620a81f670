#pragma once
// The on-screen keyboard: its frame, its notifications and their timing are those of a real one,
// so screens can move their content above it, and its keys are drawn in a window of their own
// above the application, where a tap on a key types it. It comes up when a text input becomes
// first responder and goes down when the last one resigns; a profile with a hardware keyboard
// never shows it and posts nothing.

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObjCRuntime.h"
#include "QuartzCore/CALayer.h" // CGRect as a QVariant

#include <QString>

#include <memory>

class UIResponder;
class UIView;

// Posted by the default notification centre with a nil object. User info: begin and end frames
// (CGRect values in screen coordinates), duration (double seconds) and curve (NSInteger).
// Will-change-frame comes before will-show/will-hide; did-change-frame before did-show/did-hide.
inline const QString UIKeyboardWillShowNotification = QStringLiteral("UIKeyboardWillShowNotification");
inline const QString UIKeyboardDidShowNotification = QStringLiteral("UIKeyboardDidShowNotification");
inline const QString UIKeyboardWillHideNotification = QStringLiteral("UIKeyboardWillHideNotification");
inline const QString UIKeyboardDidHideNotification = QStringLiteral("UIKeyboardDidHideNotification");
inline const QString UIKeyboardWillChangeFrameNotification = QStringLiteral("UIKeyboardWillChangeFrameNotification");
inline const QString UIKeyboardDidChangeFrameNotification = QStringLiteral("UIKeyboardDidChangeFrameNotification");

inline const QString UIKeyboardFrameBeginUserInfoKey = QStringLiteral("UIKeyboardFrameBeginUserInfoKey");
inline const QString UIKeyboardFrameEndUserInfoKey = QStringLiteral("UIKeyboardFrameEndUserInfoKey");
inline const QString UIKeyboardAnimationDurationUserInfoKey = QStringLiteral("UIKeyboardAnimationDurationUserInfoKey");
inline const QString UIKeyboardAnimationCurveUserInfoKey = QStringLiteral("UIKeyboardAnimationCurveUserInfoKey");

// What the keyboard's frame does in its notifications' animation.
inline constexpr double UIKeyboardAnimationDuration = 0.25;
inline constexpr NSInteger UIKeyboardAnimationCurve = 7;

// Platform layer: the keyboard's state, driven by first-responder changes.
class UIKeyboard {
public:
  // Whether the keyboard is up (also while it is animating in).
  static bool isVisible();
  // Where the keyboard is (or is going) in screen coordinates; zero while it is down.
  static CGRect frame();
  // Keyboard height for the current profile and orientation: phone 216 portrait / 162
  // landscape, tablet 264 portrait / 352 landscape.
  static CGFloat height();
  // The frame of a keyboard that is up, in screen coordinates: portrait-fixed before OS 8, so a
  // landscape keyboard stands along a long edge of the portrait screen.
  static CGRect shownFrame();

  // Called by UIResponder after the first responder changed (or was lost); shows, re-shows or
  // hides the keyboard as the new first responder wants.
  static void firstResponderDidChange(const std::shared_ptr<UIResponder> &previous);
  // Held by a view while its subtree leaves the window: a text input resigning inside it hides
  // the keyboard even in a form sheet that keeps it, unless the sheet itself stays.
  class LeavingWindow {
  public:
    explicit LeavingWindow(const UIView &root);
    ~LeavingWindow();
    LeavingWindow(const LeavingWindow &) = delete;
    LeavingWindow &operator=(const LeavingWindow &) = delete;

  private:
    const UIView *m_previous;
  };

  // Tests: puts the keyboard down silently.
  static void reset();
};

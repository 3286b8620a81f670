#pragma once
// The alert-level window that alerts and phone action sheets show in, over a dimming that fades in
// with the first and out with the last. What shows there stacks: the newest is on top and the one
// below is hidden until it is on top again. The window holds what it shows; it becomes key while
// anything shows (so an alert's text field can take the keys) and hands the key back after.

#include "UIWindow.h"

#include "Foundation/NSNotificationCenter.h"

#include <functional>
#include <memory>
#include <vector>

class _UIAlertWindow : public UIWindow {
public:
  enum Placement {
    // In the middle of the part of the interface the keyboard leaves free.
    Centred,
    // Along the bottom, 8 points in from the sides and the bottom.
    Bottom,
  };
  static constexpr double kFadeDuration = 0.2;

  // The window while anything shows in it; null otherwise.
  static std::shared_ptr<_UIAlertWindow> current();
  // Puts `view` on top, sized by its sizeThatFits for the interface's width.
  static void present(const UIViewPtr &view, Placement placement, bool animated);
  // Takes `view` off the stack at once (the one below comes back) and out of the window once it
  // has faded; then runs `done`. Nothing happens for a view that is not on the stack.
  static void dismiss(const UIViewPtr &view, bool animated, std::function<void()> done);
  // Whether `view` is on the stack, and whether it is the top of it.
  static bool isPresented(const UIView *view);
  static bool isTop(const UIView *view);
  // What shows on top; null when nothing does.
  static UIViewPtr top();

  // The interface turned: the window takes the screen's bounds and places what shows again.
  static void interfaceDidTurn();
  // Tests: takes down whatever shows, at once and telling nobody, so that no test leaves an alert
  // up for the next.
  static void reset();

  _UIAlertWindow();
  ~_UIAlertWindow() override;
  void layoutSubviews() override;

private:
  struct Entry {
    UIViewPtr view;
    Placement placement;
  };
  void place(const Entry &entry, const CGRect &interface) const;
  void finish(const UIViewPtr &view, const std::function<void()> &done);

  UIViewPtr m_interface; // takes the interface's turn before OS 8
  UIViewPtr m_dimming;
  std::vector<Entry> m_stack;
  std::weak_ptr<UIWindow> m_previousKey;
  NSNotificationObserverToken m_keyboardObserver;
};

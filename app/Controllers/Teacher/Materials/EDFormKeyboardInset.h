#pragma once
// The teacher forms' room for the keyboard: while observing, a keyboard about to show makes the
// form's scroll view as tall as the keyboard plus 340 points, so its lower fields scroll above
// it, and one about to hide gives the scroll view no content size.

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"

#include <memory>

class EDFormKeyboardInset {
public:
  EDFormKeyboardInset() = default;
  EDFormKeyboardInset(const EDFormKeyboardInset &) = delete;
  EDFormKeyboardInset &operator=(const EDFormKeyboardInset &) = delete;
  ~EDFormKeyboardInset() { stop(); }

  // The keyboard's frame is read in `view`; starting twice keeps one pair of observers.
  void start(const std::weak_ptr<UIView> &view, const std::weak_ptr<UIScrollView> &scrollView);
  void stop();

private:
  NSNotificationObserverToken m_show, m_hide;
};

#pragma once
// The Info editors follow the keyboard while they show: its will-show and will-hide notices go to
// the editor's keyboardWillShow and keyboardWillHide, observed under the editor's own address.

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIKeyboard.h"

#include <memory>

template <class Editor> void EDInfoObserveKeyboard(const std::shared_ptr<Editor> &editor) {
  const auto center = NSNotificationCenter::defaultCenter();
  const std::weak_ptr<Editor> weak = editor;
  center->addObserver(
      editor.get(),
      [weak](const NSNotification &n) {
        if (const auto me = weak.lock()) me->keyboardWillShow(n);
      },
      UIKeyboardWillShowNotification);
  center->addObserver(
      editor.get(),
      [weak](const NSNotification &n) {
        if (const auto me = weak.lock()) me->keyboardWillHide(n);
      },
      UIKeyboardWillHideNotification);
}

#include "UIEvent.h"

#include "UIView.h"
#include "UIWindow.h"

#include <algorithm>

UITouchSet UIEvent::touchesForView(const std::shared_ptr<UIView> &view) const {
  UITouchSet out;
  for (const UITouchPtr &t : m_touches)
    if (t->view() == view) out.push_back(t);
  return out;
}

UITouchSet UIEvent::touchesForWindow(const std::shared_ptr<UIWindow> &window) const {
  UITouchSet out;
  for (const UITouchPtr &t : m_touches)
    if (t->window() == window) out.push_back(t);
  return out;
}

UITouchSet UIEvent::touchesForGestureRecognizer(const std::shared_ptr<UIGestureRecognizer> &recognizer) const {
  UITouchSet out;
  for (const UITouchPtr &t : m_touches)
    for (const auto &r : t->recognizers())
      if (r.lock() == recognizer) {
        out.push_back(t);
        break;
      }
  return out;
}

void UIEvent::removeTouch(const UITouch *touch) {
  std::erase_if(m_touches, [touch](const UITouchPtr &t) { return t.get() == touch; });
}

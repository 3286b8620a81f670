#include "UIResponder.h"

namespace {
// Main thread only, like every responder.
std::weak_ptr<UIResponder> g_firstResponder;
} // namespace

UIResponder::~UIResponder() = default;

UIResponderPtr UIResponder::currentFirstResponder() { return g_firstResponder.lock(); }

void UIResponder::forgetFirstResponder(const UIResponder *responder) {
  if (g_firstResponder.lock().get() == responder) g_firstResponder.reset();
}

bool UIResponder::isFirstResponder() const { return g_firstResponder.lock().get() == this; }

bool UIResponder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  if (const UIResponderPtr current = g_firstResponder.lock()) {
    if (!current->resignFirstResponder()) return false;
    forgetFirstResponder(current.get());
  }
  g_firstResponder = weak_from_this();
  return true;
}

bool UIResponder::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  g_firstResponder.reset();
  return true;
}

void UIResponder::touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  if (const UIResponderPtr next = nextResponder()) next->touchesBeganWithEvent(touches, event);
}
void UIResponder::touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  if (const UIResponderPtr next = nextResponder()) next->touchesMovedWithEvent(touches, event);
}
void UIResponder::touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  if (const UIResponderPtr next = nextResponder()) next->touchesEndedWithEvent(touches, event);
}
void UIResponder::touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  if (const UIResponderPtr next = nextResponder()) next->touchesCancelledWithEvent(touches, event);
}
void UIResponder::remoteControlReceivedWithEvent(const std::shared_ptr<UIEvent> &event) {
  if (const UIResponderPtr next = nextResponder()) next->remoteControlReceivedWithEvent(event);
}

bool UIResponder::canPerformActionWithSender(const QString &action, const std::shared_ptr<void> &sender) const {
  const UIResponderPtr next = nextResponder();
  return next && next->canPerformActionWithSender(action, sender);
}

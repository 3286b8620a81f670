#include "UIResponder.h"

#include "UIKeyboard.h"

namespace {
// Main thread only, like every responder.
std::weak_ptr<UIResponder> g_firstResponder;
// While one responder takes over from another, the old one's resign is no keyboard change.
bool g_handingOver = false;

UIResponderPtr sharedOrNull(const UIResponder *responder) {
  // Null while the responder is being destroyed.
  return responder ? std::const_pointer_cast<UIResponder>(responder->weak_from_this().lock()) : nullptr;
}
} // namespace

UIResponder::~UIResponder() = default;

UIResponderPtr UIResponder::currentFirstResponder() { return g_firstResponder.lock(); }

void UIResponder::forgetFirstResponder(const UIResponder *responder) {
  if (g_firstResponder.lock().get() != responder) return;
  g_firstResponder.reset();
  if (!g_handingOver) UIKeyboard::firstResponderDidChange(sharedOrNull(responder));
}

bool UIResponder::isFirstResponder() const { return g_firstResponder.lock().get() == this; }

bool UIResponder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  const UIResponderPtr current = g_firstResponder.lock();
  if (current) {
    const bool outer = g_handingOver;
    g_handingOver = true;
    const bool resigned = current->resignFirstResponder();
    if (resigned) forgetFirstResponder(current.get());
    g_handingOver = outer;
    if (!resigned) return false;
  }
  g_firstResponder = weak_from_this();
  if (!g_handingOver) UIKeyboard::firstResponderDidChange(current);
  return true;
}

bool UIResponder::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  g_firstResponder.reset();
  if (!g_handingOver) UIKeyboard::firstResponderDidChange(sharedOrNull(this));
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

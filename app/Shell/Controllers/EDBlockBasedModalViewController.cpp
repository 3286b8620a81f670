#include "Shell/Controllers/EDBlockBasedModalViewController.h"

void EDBlockBasedModalViewController::dismissViewControllerAnimatedDismissReasonCompletion(
    bool animated, unsigned dismissReason, std::function<void()> completion) {
  // The handler may release this controller; it stays alive until the call is over.
  const auto keep = shared_from_this();
  dismissViewControllerAnimatedCompletion(animated, std::move(completion));
  // A copy: the handler may replace itself.
  if (const ModalDismissHandler handler = m_modalDismissHandler) handler(dismissReason);
}

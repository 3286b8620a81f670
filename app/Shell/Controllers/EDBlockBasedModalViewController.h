#pragma once
// The base of modal flows that tell a handler how they ended.

#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class EDBlockBasedModalViewController;
using EDBlockBasedModalViewControllerPtr = std::shared_ptr<EDBlockBasedModalViewController>;

class EDBlockBasedModalViewController : public UIViewController {
public:
  // The reasons the subclasses give.
  static constexpr unsigned kDismissReasonCancelled = 0;
  static constexpr unsigned kDismissReasonFinished = 1;
  using ModalDismissHandler = std::function<void(unsigned dismissReason)>;

  using UIViewController::UIViewController;

  // Kept until the controller goes; called at every dismissal below.
  const ModalDismissHandler &modalDismissHandler() const { return m_modalDismissHandler; }
  void setModalDismissHandler(ModalDismissHandler handler) { m_modalDismissHandler = std::move(handler); }

  // Starts the platform's dismissal, then at once (not when it has finished) calls the handler
  // with the reason.
  void dismissViewControllerAnimatedDismissReasonCompletion(bool animated, unsigned dismissReason,
                                                            std::function<void()> completion = {});

private:
  ModalDismissHandler m_modalDismissHandler;
};

#pragma once
// The responder chain: each responder names the next one an action or event goes to. Events a
// responder does not handle go on to the next one; at the end of the chain they are dropped.

#include "UIAccessibility.h"

#include <QString>

#include <memory>
#include <vector>

class UIResponder;
class UIEvent;
class UITouch;
class UIKeyCommand;
using UIResponderPtr = std::shared_ptr<UIResponder>;
using UITouchSet = std::vector<std::shared_ptr<UITouch>>;

// An object that takes actions by selector name ("tapped:"): the targets of controls and gesture
// recognisers, and every responder a nil-target action passes on its way up the chain. Like every
// object of the kit it answers the reader's questions.
class UIActionTarget : public UIAccessibility {
public:
  ~UIActionTarget() override = default;
  // Runs the action sent by `sender` (a control, a recogniser, a key command); NO when this object
  // has no action of that name, so that a chain walk goes on.
  virtual bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                               const std::shared_ptr<UIEvent> &event) {
    (void)action, (void)sender, (void)event;
    return false;
  }
};
using UIActionTargetPtr = std::shared_ptr<UIActionTarget>;

class UIResponder : public UIActionTarget, public std::enable_shared_from_this<UIResponder> {
public:
  ~UIResponder() override;
  // Null at the end of the chain.
  virtual UIResponderPtr nextResponder() const { return nullptr; }

  // One responder at a time is first: it gets keys and edit actions first.
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // NO when this responder cannot become first or the current one refuses to resign.
  virtual bool becomeFirstResponder();
  // NO when this responder refuses; YES (and nothing changes) when it was not first.
  virtual bool resignFirstResponder();
  // Virtual so a wrapper can answer for the field inside it.
  virtual bool isFirstResponder() const;

  // Touches not handled here go up the chain.
  virtual void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event);
  virtual void touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event);
  virtual void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event);
  virtual void touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event);
  virtual void remoteControlReceivedWithEvent(const std::shared_ptr<UIEvent> &event);

  // Whether the action (a selector such as "copy:") can be performed here. A responder that
  // implements actions answers for them; the default asks the next responder, NO at the end.
  virtual bool canPerformActionWithSender(const QString &action, const std::shared_ptr<void> &sender) const;
  // Hardware-keyboard shortcuts this responder offers; none by default.
  virtual std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() const { return {}; }

  // Platform layer: the current first responder, null when there is none (where keys, remote
  // control and nil-target actions start).
  static UIResponderPtr currentFirstResponder();

protected:
  // Ends first-responder status without asking: the responder left the screen.
  static void forgetFirstResponder(const UIResponder *responder);
};

#pragma once
// Gesture recognisers: objects attached to a view that watch the touches on it and its subviews
// before the views hear of them, and send their actions to their targets as their state changes.
// A kind of recogniser sets its own state from the touches it gets; the recognisers of a touch
// compete: the first to begin (or recognise) makes the others fail unless both may run together,
// one that must wait for another's failure does so, and recognition cancels the views' touches
// unless told not to.

#include "UIEvent.h"

#include "Foundation/NSTimer.h"

#include <QString>

#include <memory>
#include <vector>

class UIGestureRecognizer;
using UIGestureRecognizerPtr = std::shared_ptr<UIGestureRecognizer>;

enum UIGestureRecognizerState : NSInteger {
  UIGestureRecognizerStatePossible = 0,
  UIGestureRecognizerStateBegan = 1,
  UIGestureRecognizerStateChanged = 2,
  UIGestureRecognizerStateEnded = 3,
  UIGestureRecognizerStateCancelled = 4,
  UIGestureRecognizerStateFailed = 5,
  UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};

class UIGestureRecognizerDelegate {
public:
  virtual ~UIGestureRecognizerDelegate() = default;
  // NO keeps the recogniser from leaving the possible state: it fails.
  virtual bool gestureRecognizerShouldBegin(const UIGestureRecognizerPtr &recognizer) {
    (void)recognizer;
    return true;
  }
  // Asked as a touch comes down; NO and the recogniser never sees that touch.
  virtual bool shouldReceiveTouch(const UIGestureRecognizerPtr &recognizer, const UITouchPtr &touch) {
    (void)recognizer, (void)touch;
    return true;
  }
  // YES lets the two run at the same time (either delegate may allow it).
  virtual bool shouldRecognizeSimultaneouslyWithGestureRecognizer(const UIGestureRecognizerPtr &recognizer,
                                                                  const UIGestureRecognizerPtr &other) {
    (void)recognizer, (void)other;
    return false;
  }
};

class UIGestureRecognizer : public UIActionTarget, public std::enable_shared_from_this<UIGestureRecognizer> {
public:
  // initWithTarget:action: — no target or an empty action adds nothing.
  explicit UIGestureRecognizer(const UIActionTargetPtr &target = nullptr, const QString &action = {});
  ~UIGestureRecognizer() override;

  // Targets are held weakly; each is sent its action with the recogniser as sender on every
  // state change but failure. A pair is added once; removing with a null target or an empty
  // action matches all.
  virtual void addTargetAction(const UIActionTargetPtr &target, const QString &action);
  virtual void removeTargetAction(const UIActionTargetPtr &target, const QString &action);

  UIGestureRecognizerState state() const { return m_state; }
  // Turning a recogniser off cancels what it is doing (fails it while still possible).
  bool isEnabled() const { return m_enabled; }
  void setEnabled(bool enabled);
  std::shared_ptr<UIView> view() const { return m_view.lock(); }
  std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<UIGestureRecognizerDelegate> &delegate) { m_delegate = delegate; }

  // Recognition cancels the views' touches (YES by default).
  bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
  void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }
  // The views hear nothing of new touches until this recogniser fails (NO by default).
  bool delaysTouchesBegan() const { return m_delaysTouchesBegan; }
  void setDelaysTouchesBegan(bool delays) { m_delaysTouchesBegan = delays; }
  // A lifted finger reaches the view only once this recogniser is past possible (YES by default).
  bool delaysTouchesEnded() const { return m_delaysTouchesEnded; }
  void setDelaysTouchesEnded(bool delays) { m_delaysTouchesEnded = delays; }

  // This recogniser recognises only once `other` has failed, and fails when `other` recognises.
  void requireGestureRecognizerToFail(const UIGestureRecognizerPtr &other);

  // The centre of its touches, in `view`'s space (null: the window); where they were last when
  // they have lifted.
  CGPoint locationInView(const std::shared_ptr<UIView> &view) const;
  CGPoint locationOfTouchInView(NSUInteger index, const std::shared_ptr<UIView> &view) const;
  NSUInteger numberOfTouches() const { return m_touches.size(); }

  // What a kind of recogniser watches; the base does nothing with them.
  virtual void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event);
  virtual void touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event);
  virtual void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event);
  virtual void touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event);
  // Called when the recogniser goes back to possible, after its touches have lifted.
  virtual void reset() {}

  // Platform layer: the window's dispatch and the views drive these.
  static void attachTouches(const UITouchSet &touches);
  static void deliver(const std::shared_ptr<UIEvent> &event, const UITouchSet &touches);
  static void finish(const UITouchSet &touches);
  // Whether a lifted finger's end waits for a recogniser (and is kept until it may go on).
  static bool holdsEndOfTouch(const UITouchPtr &touch);
  static bool holdsBeginOfTouch(const UITouch &touch);
  // The view (or an ancestor) left the window: its recognisers stop.
  static void cancelRecognizersOfView(const UIView &view);
  // Tests: lets go of touches held back from their views.
  static void forgetHeldTouches();
  void attachToView(const std::shared_ptr<UIView> &view);
  void detachFromView();

protected:
  // For kinds of recogniser: moves to `state`, doing what the change implies (waiting for a
  // required failure, making rivals fail, cancelling the views' touches, sending the actions).
  void setState(UIGestureRecognizerState state);
  // Window coordinates of the touches' centre now.
  CGPoint centroid() const;
  // Between the window's coordinates and `view`'s space (null: the window).
  CGPoint windowPointInView(CGPoint point, const std::shared_ptr<UIView> &view) const;
  CGPoint viewPointInWindow(CGPoint point, const std::shared_ptr<UIView> &view) const;
  const UITouchSet &touches() const { return m_touches; }
  // Runs `fire` after `seconds` on the one clock unless reset first (one timer at a time).
  void startTimer(NSTimeInterval seconds, std::function<void(UIGestureRecognizer &)> fire);
  void stopTimer();

private:
  struct Target {
    std::weak_ptr<UIActionTarget> target;
    QString action;
  };
  bool acceptsTouch(const UITouchPtr &touch);
  bool sharesTouchWith(const UIGestureRecognizer &other) const;
  bool isActive() const;
  bool isTerminal() const;
  bool waitsForFailure() const;
  bool mayRecognize();
  void recognize(UIGestureRecognizerState state);
  void fail();
  void sendActions();
  void resetToPossible();
  void cancelViewTouches();
  void notifyDependents();
  static void releaseHeldTouches();
  void setInGesture(bool inGesture);

  UIGestureRecognizerState m_state = UIGestureRecognizerStatePossible;
  std::vector<Target> m_targets;
  std::weak_ptr<UIView> m_view;
  std::weak_ptr<UIGestureRecognizerDelegate> m_delegate;
  UITouchSet m_touches;
  CGPoint m_lastLocation; // window coordinates
  std::vector<std::weak_ptr<UIGestureRecognizer>> m_required;
  std::vector<std::weak_ptr<UIGestureRecognizer>> m_dependents;
  std::optional<UIGestureRecognizerState> m_pending; // recognised, waiting for a required failure
  NSTimerPtr m_timer;
  bool m_inGesture = false; // has had touches since the last reset
  bool m_enabled = true;
  bool m_cancelsTouchesInView = true;
  bool m_delaysTouchesBegan = false;
  bool m_delaysTouchesEnded = true;
};

// Whether the two may run at the same time: either delegate allows it.
bool UIGestureRecognizersRecognizeTogether(const UIGestureRecognizerPtr &a, const UIGestureRecognizerPtr &b);

#pragma once
// Controls: a view with enabled, selected and highlighted states that turns the touches it gets
// into control events and sends each event's target-actions. Targets are held weakly; an action
// keeps its selector name, so that it can be asked for, removed and sent by that name.

#include "UIView.h"

#include "Foundation/NSObjCRuntime.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

class UIControl;
class UITouch;
using UIControlPtr = std::shared_ptr<UIControl>;

using UIControlEvents = NSUInteger;
inline constexpr UIControlEvents UIControlEventTouchDown = 1 << 0;
inline constexpr UIControlEvents UIControlEventTouchDownRepeat = 1 << 1;
inline constexpr UIControlEvents UIControlEventTouchDragInside = 1 << 2;
inline constexpr UIControlEvents UIControlEventTouchDragOutside = 1 << 3;
inline constexpr UIControlEvents UIControlEventTouchDragEnter = 1 << 4;
inline constexpr UIControlEvents UIControlEventTouchDragExit = 1 << 5;
inline constexpr UIControlEvents UIControlEventTouchUpInside = 1 << 6;
inline constexpr UIControlEvents UIControlEventTouchUpOutside = 1 << 7;
inline constexpr UIControlEvents UIControlEventTouchCancel = 1 << 8;
inline constexpr UIControlEvents UIControlEventValueChanged = 1 << 12;
inline constexpr UIControlEvents UIControlEventEditingDidBegin = 1 << 16;
inline constexpr UIControlEvents UIControlEventEditingChanged = 1 << 17;
inline constexpr UIControlEvents UIControlEventEditingDidEnd = 1 << 18;
inline constexpr UIControlEvents UIControlEventEditingDidEndOnExit = 1 << 19;
inline constexpr UIControlEvents UIControlEventAllTouchEvents = 0x00000FFF;
inline constexpr UIControlEvents UIControlEventAllEditingEvents = 0x000F0000;
inline constexpr UIControlEvents UIControlEventApplicationReserved = 0x0F000000;
inline constexpr UIControlEvents UIControlEventSystemReserved = 0xF0000000;
inline constexpr UIControlEvents UIControlEventAllEvents = 0xFFFFFFFF;

using UIControlState = NSUInteger;
inline constexpr UIControlState UIControlStateNormal = 0;
inline constexpr UIControlState UIControlStateHighlighted = 1 << 0;
inline constexpr UIControlState UIControlStateDisabled = 1 << 1;
inline constexpr UIControlState UIControlStateSelected = 1 << 2;
inline constexpr UIControlState UIControlStateApplication = 0x00FF0000;
inline constexpr UIControlState UIControlStateReserved = 0xFF000000;

enum UIControlContentVerticalAlignment : NSInteger {
  UIControlContentVerticalAlignmentCenter = 0,
  UIControlContentVerticalAlignmentTop = 1,
  UIControlContentVerticalAlignmentBottom = 2,
  UIControlContentVerticalAlignmentFill = 3,
};

enum UIControlContentHorizontalAlignment : NSInteger {
  UIControlContentHorizontalAlignmentCenter = 0,
  UIControlContentHorizontalAlignmentLeft = 1,
  UIControlContentHorizontalAlignmentRight = 2,
  UIControlContentHorizontalAlignmentFill = 3,
};

class UIControl : public UIView {
public:
  // What an action runs on its (live) target: the target's method with the sender and the event.
  using ActionInvoker = std::function<void(const std::shared_ptr<void> &target, const UIControlPtr &sender,
                                           const std::shared_ptr<UIEvent> &event)>;

  explicit UIControl(const CGRect &frame = CGRectZero);
  ~UIControl() override;

  virtual bool isEnabled() const { return m_enabled; }
  // A control disabled while it tracks a touch cancels the tracking.
  virtual void setEnabled(bool enabled);
  virtual bool isSelected() const { return m_selected; }
  virtual void setSelected(bool selected);
  virtual bool isHighlighted() const { return m_highlighted; }
  virtual void setHighlighted(bool highlighted);
  // Highlighted 1, disabled 2, selected 4, with the application's bits of a subclass.
  virtual UIControlState state() const;

  UIControlContentVerticalAlignment contentVerticalAlignment() const { return m_verticalAlignment; }
  void setContentVerticalAlignment(UIControlContentVerticalAlignment alignment);
  UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return m_horizontalAlignment; }
  void setContentHorizontalAlignment(UIControlContentHorizontalAlignment alignment);

  // addTarget:action:forControlEvents:. Adding a target and action again adds the events to the
  // first registration. `action` is the selector's name ("tapped:").
  void addTargetActionForControlEvents(const std::shared_ptr<void> &target, const QString &action, ActionInvoker invoke,
                                       UIControlEvents events);
  // A member function of the target: taking nothing, the sender, or the sender and the event
  // (the sender as any control class; a sender of another class gets null).
  template <class T, class R, class... Args>
  void addTargetActionForControlEvents(const std::shared_ptr<T> &target, const QString &action, R (T::*method)(Args...),
                                       UIControlEvents events);
  template <class T, class R, class... Args>
  void addTargetActionForControlEvents(const std::shared_ptr<T> &target, const QString &action,
                                       R (T::*method)(Args...) const, UIControlEvents events);
  // An object that takes actions by name: sent through the application, which hands it over.
  void addTargetActionForControlEvents(const UIActionTargetPtr &target, const QString &action, UIControlEvents events);
  // A nil target: the action goes up the responder chain by its name when sent.
  void addTargetActionForControlEvents(std::nullptr_t, const QString &action, UIControlEvents events);
  // removeTarget:action:forControlEvents:: a null target matches every target, an empty action
  // every action. A registration left with no events goes.
  void removeTargetActionForControlEvents(const std::shared_ptr<void> &target, const QString &action,
                                          UIControlEvents events);
  // The live targets, each once, in registration order; a nil-target registration adds a null.
  std::vector<std::shared_ptr<void>> allTargets() const;
  UIControlEvents allControlEvents() const;
  // The actions of the target (null: of nil-target registrations) for one event; empty for none.
  QStringList actionsForTargetForControlEvent(const std::shared_ptr<void> &target, UIControlEvents event) const;

  // Sends one action: to the target's registration of that action (bound, or by name through
  // the application), or up the responder chain through the application when the target is null. Subclasses may
  // override it to watch or redirect actions.
  virtual void sendActionToForEvent(const QString &action, const std::shared_ptr<void> &target,
                                    const std::shared_ptr<UIEvent> &event);
  // The actions of every registration for the events, in registration order.
  void sendActionsForControlEvents(UIControlEvents events);

  // Tracking a touch. begin answers whether to go on tracking; continue answers whether to keep
  // on; end and cancel close the tracking. The events are sent around them either way.
  virtual bool beginTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event);
  virtual bool continueTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event);
  virtual void endTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event);
  virtual void cancelTrackingWithEvent(const std::shared_ptr<UIEvent> &event);
  virtual bool isTracking() const { return m_tracking; }
  virtual bool isTouchInside() const { return m_touchInside; }

  // A disabled control lets touches through to what is behind it.
  UIViewPtr hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) override;

  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;

  // How far outside its bounds a dragged touch still counts as inside.
  static constexpr CGFloat kTouchSlop = 70;

protected:
  // A one-finger single-tap recogniser of another view: it would take the tap that is this
  // control's own action, so buttons, switches and segmented controls keep it from beginning.
  bool isOwnTap(const std::shared_ptr<UIGestureRecognizer> &recognizer) const;

  // Called when enabled, selected or highlighted changes: controls redraw or lay out here.
  virtual void stateDidChange();
  void didChangeHidden() override;
  void didMoveToWindow() override;

protected:
  // A control's state shows in its traits (selected, not enabled).
  UIAccessibilityTraits ownAccessibilityTraits() const override;
  UIAccessibilityTraits accessibilityStateTraits() const;

private:
  struct Registration;
  void sendActionsForControlEvents(UIControlEvents events, const std::shared_ptr<UIEvent> &event);
  void abandonTracking(const std::shared_ptr<UIEvent> &event);
  void add(const std::shared_ptr<void> &target, const std::weak_ptr<UIActionTarget> &named, const QString &action,
           ActionInvoker invoke, UIControlEvents events);
  bool touchCountsAsInside(const std::shared_ptr<UITouch> &touch);
  std::shared_ptr<UITouch> followedTouch(const UITouchSet &touches) const;
  template <class P> static auto senderAs(const UIControlPtr &sender);
  template <class T, class... Args, class M> static ActionInvoker bindMethod(M method);

  std::vector<std::shared_ptr<Registration>> m_registrations;
  std::weak_ptr<UITouch> m_touch; // the touch being followed
  bool m_following = false;       // from a touch's beginning until it ends or is abandoned
  bool m_enabled = true;
  bool m_selected = false;
  bool m_highlighted = false;
  bool m_tracking = false;
  bool m_touchInside = false;
  UIControlContentVerticalAlignment m_verticalAlignment = UIControlContentVerticalAlignmentCenter;
  UIControlContentHorizontalAlignment m_horizontalAlignment = UIControlContentHorizontalAlignmentCenter;
};

template <class P> auto UIControl::senderAs(const UIControlPtr &sender) {
  using Ptr = std::remove_cvref_t<P>;
  using Element = typename Ptr::element_type;
  if constexpr (std::is_same_v<Element, void>)
    return Ptr(sender);
  else
    return std::dynamic_pointer_cast<Element>(sender);
}

template <class T, class... Args, class M> UIControl::ActionInvoker UIControl::bindMethod(M method) {
  static_assert(sizeof...(Args) <= 2, "an action takes nothing, the sender, or the sender and the event");
  return [method](const std::shared_ptr<void> &t, const UIControlPtr &sender, const std::shared_ptr<UIEvent> &event) {
    T *object = static_cast<T *>(t.get());
    if constexpr (sizeof...(Args) == 0) {
      (void)sender;
      (void)event;
      (object->*method)();
    } else if constexpr (sizeof...(Args) == 1) {
      (void)event;
      using First = std::tuple_element_t<0, std::tuple<Args...>>;
      (object->*method)(senderAs<First>(sender));
    } else {
      using First = std::tuple_element_t<0, std::tuple<Args...>>;
      (object->*method)(senderAs<First>(sender), event);
    }
  };
}

template <class T, class R, class... Args>
void UIControl::addTargetActionForControlEvents(const std::shared_ptr<T> &target, const QString &action,
                                                R (T::*method)(Args...), UIControlEvents events) {
  addTargetActionForControlEvents(std::shared_ptr<void>(target, static_cast<void *>(target.get())), action,
                                  bindMethod<T, Args...>(method), events);
}

template <class T, class R, class... Args>
void UIControl::addTargetActionForControlEvents(const std::shared_ptr<T> &target, const QString &action,
                                                R (T::*method)(Args...) const, UIControlEvents events) {
  addTargetActionForControlEvents(std::shared_ptr<void>(target, static_cast<void *>(target.get())), action,
                                  bindMethod<T, Args...>(method), events);
}

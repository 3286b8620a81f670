#pragma once
// A screen reader without a voice: reads the key window in the reader's order (what each element
// says, its traits and frame), records every accessibility notification, and acts on elements the
// way the reader's gestures do. Tests read screens through it; a desktop reader bridge can stand
// on the same walk.

#include "UIAccessibility.h"

#include <QString>

#include <memory>
#include <vector>

class UIWindow;

// What the reader says for one element, as read.
struct UIAccessibilityInspectorElement {
  UIAccessibilityPtr element;
  QString className;
  QString label, value, hint, identifier;
  UIAccessibilityTraits traits = UIAccessibilityTraitNone;
  CGRect frame = CGRectZero;

  // "Label, value, hint [traits]" with empty parts left out.
  QString spokenText() const;
};

struct UIAccessibilityInspectorNotification {
  UIAccessibilityNotifications notification = 0;
  QString text;
  // Held weakly: a record does not keep an element alive.
  std::weak_ptr<UIAccessibility> element;
};

class UIAccessibilityInspector : public platform::AccessibilityNotificationObserver,
                                 public std::enable_shared_from_this<UIAccessibilityInspector> {
public:
  // Prepares the application's accessibility (its accessibilityInitialize, once) and starts
  // recording notifications; recording stops when the inspector goes.
  static std::shared_ptr<UIAccessibilityInspector> start();
  ~UIAccessibilityInspector() override;

  // The key window read in order; empty without one.
  std::vector<UIAccessibilityInspectorElement> elements() const;
  std::vector<UIAccessibilityInspectorElement> elementsOf(const UIAccessibilityPtr &root) const;
  static UIAccessibilityInspectorElement read(const UIAccessibilityPtr &element);
  // One line per element of the key window: class, what it says and its frame.
  QString transcript() const;
  // Names of the traits ("button selected"); bits without a name as "bit27".
  static QString traitNames(UIAccessibilityTraits traits);

  const std::vector<UIAccessibilityInspectorNotification> &notifications() const { return m_notifications; }
  void clearNotifications() { m_notifications.clear(); }

  // Where the reader's cursor is: moved to the element a screen change, a layout change or a focus
  // request (1020) names; a screen change without one moves it to the first element of the key
  // window.
  UIAccessibilityPtr focusedElement() const;

  // The element under a point of the screen, as the reader finds it under a finger: the hit-test
  // hook of each object on the way first (a view's only for points inside it), else the last
  // child whose frame holds the point.
  UIAccessibilityPtr elementAtPoint(CGPoint screenPoint) const;
  // A double tap: accessibilityActivate where the element supports it; when that does nothing, a
  // tap at its activation point. NO when neither could happen.
  static bool activate(const UIAccessibilityPtr &element);
  // Escape: the element and then its containers in turn until one handles it.
  static bool escape(const UIAccessibilityPtr &element);
  // The element's own scrolling (a view's scroll views); for an element that is not a view, the
  // scroll views around its nearest view container.
  bool scrollToVisible(const UIAccessibilityPtr &element);

  void accessibilityNotificationPosted(UIAccessibilityNotifications notification,
                                       const UIAccessibilityNotificationArgument &argument) override;

private:
  UIAccessibilityInspector() = default;

  std::vector<UIAccessibilityInspectorNotification> m_notifications;
  std::weak_ptr<UIAccessibility> m_focus;
  bool m_focusOnFirst = false;
};

#pragma once
// The platform's accessibility model on the desktop's assistive-technology bus, through Qt's
// accessibility interfaces: the host window's children are what the reader's walk finds in the key
// window (a modal surface, when one is up, standing alone with its elements inside it), each
// element an interface made when a reader first asks for it. The platform's notifications go out
// as Qt's events, and the VoiceOver flag follows whether a reader listens.
//
// Qt turns the interfaces on only while the desktop's accessibility bus asks for them (or
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON is set); until then nothing here is made or walked.

#include "UIKit/UIAccessibility.h"

#include <QAccessible>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class UIWindow;

namespace platform {

class AccessibleElement;
class HostWindow;

class DesktopAccessibilityBridge : public AccessibilityNotificationObserver, public QAccessible::ActivationObserver {
public:
  // The one bridge of the process, installed (factory, observers) on first use.
  static DesktopAccessibilityBridge &shared();
  ~DesktopAccessibilityBridge() override;

  // The host window a reader reads: the latest one made.
  void setHost(HostWindow *host);
  HostWindow *host() const { return m_host; }
  // A frame with a change was presented: the focused element's value is sent when it changed.
  void frameChanged();

  // What the host window holds for a reader, in reading order: the modal surface alone when one is
  // up, else the key window's elements; then the announcement, while one is unspent.
  int childCount();
  QAccessibleInterface *child(int index);
  int indexOfChild(const QAccessibleInterface *child);
  // Inside the modal surface: its elements in reading order.
  int surfaceChildCount(const AccessibleElement &surface);
  QAccessibleInterface *surfaceChild(const AccessibleElement &surface, int index);
  int indexInSurface(const AccessibleElement &element);
  // What holds `element`: the surface or the host window.
  QAccessibleInterface *parentOf(const AccessibleElement &element);

  // The interface of an element, made (and registered with Qt) on first use.
  AccessibleElement *interfaceFor(const UIAccessibilityPtr &element);
  // How many element interfaces exist now.
  std::size_t interfaceCount() const { return m_interfaces.size(); }
  // Interfaces whose objects are gone are dropped (queued after each change; tests call it).
  void releaseGone();
  // Everything read is read again at the next question.
  void invalidate();

  // Where the reader's cursor is, as the platform's reader keeps it.
  UIAccessibilityPtr focusedElement();
  void moveFocus(const UIAccessibilityPtr &element);
  // Screen points to the desktop's pixels (the host window's place on the desktop).
  QRect toDesktop(const CGRect &screenRect) const;
  bool isSurface(const AccessibleElement &element) const;
  // The text of the latest announcement (empty once the screen changed).
  const QString &announcement() const { return m_announcement; }
  QAccessibleInterface *announcementInterface();

  // Every event the bridge hands to Qt, counted; a test may watch them.
  std::uint64_t eventsSent() const { return m_eventsSent; }
  void setEventWatcher(std::function<void(QAccessibleEvent &)> watcher) { m_watcher = std::move(watcher); }
  void send(QAccessibleEvent &event);
  // Whether events go out at all: a reader's bus is on, or a test watches.
  bool isListening() const;

  void accessibilityNotificationPosted(UIAccessibilityNotifications notification,
                                       const UIAccessibilityNotificationArgument &argument) override;
  void accessibilityActiveChanged(bool active) override;
  // The VoiceOver flag: held on or off where a run asks (a test here, else the device profile's
  // setting), else on while a reader listens.
  void followReader();
  void holdVoiceOver(std::optional<bool> held);
  std::optional<bool> heldVoiceOver() const;

private:
  DesktopAccessibilityBridge() = default;
  void install();
  // Reads the key window again when something changed since the last read.
  void refresh();
  void sendStructureChange();
  void sendFocus(const UIAccessibilityPtr &element);
  void queueRelease();
  // After a painted change a reader has read before: whether the window now reads otherwise (the
  // platform's own screen changes post no notification here).
  void queueShapeCheck();
  void checkShape();

  struct Reading {
    bool fresh = false;
    std::weak_ptr<UIWindow> window;
    // The modal surface, when the walk starts below the window.
    std::weak_ptr<UIAccessibility> surface;
    std::vector<std::weak_ptr<UIAccessibility>> elements;
    // Elements that are not views live only as long as someone holds them: the reading does.
    std::vector<UIAccessibilityPtr> kept;
    std::unordered_map<const UIAccessibility *, int> index;
    // What the reading was, to tell a new one from it.
    std::vector<const UIAccessibility *> shape;
  };

  QPointer<HostWindow> m_host;
  std::optional<bool> m_voiceOverHeld;
  Reading m_reading;
  std::unordered_map<const UIAccessibility *, AccessibleElement *> m_interfaces;
  std::weak_ptr<UIAccessibility> m_focus;
  bool m_focusOnFirst = false;
  QString m_lastValue;
  std::weak_ptr<UIAccessibility> m_valueOf;
  QString m_announcement;
  QAccessibleInterface *m_announcer = nullptr;
  bool m_releaseQueued = false;
  bool m_shapeCheckQueued = false;
  std::optional<std::vector<const UIAccessibility *>> m_shapeRead;
  std::uint64_t m_eventsSent = 0;
  std::function<void(QAccessibleEvent &)> m_watcher;
};

} // namespace platform

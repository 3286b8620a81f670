#include "DesktopAccessibilityBridge.h"

#include "AccessibleElement.h"
#include "AccessibleHostWindow.h"

#include "UIKit/PlatformWindow.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>

#include <cmath>

namespace platform {

namespace {

// The private focus request.
constexpr UIAccessibilityNotifications kFocusRequest = 1020;

// What the latest announcement said, as a notification under the window: Qt 6.4 carries no
// announcement event, so a reader hears it as a notification shown with a new name.
class AccessibleAnnouncement : public QAccessibleInterface {
public:
  explicit AccessibleAnnouncement(DesktopAccessibilityBridge &bridge) : m_bridge(bridge) {}
  bool isValid() const override { return true; }
  QObject *object() const override { return nullptr; }
  QWindow *window() const override { return m_bridge.host(); }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QAccessibleInterface *parent() const override {
    return m_bridge.host() ? QAccessible::queryAccessibleInterface(m_bridge.host()) : nullptr;
  }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? m_bridge.announcement() : QString();
  }
  void setText(QAccessible::Text, const QString &) override {}
  QRect rect() const override { return parent() ? parent()->rect() : QRect(); }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (m_bridge.announcement().isEmpty()) state.invisible = true;
    return state;
  }

private:
  DesktopAccessibilityBridge &m_bridge;
};

} // namespace

DesktopAccessibilityBridge &DesktopAccessibilityBridge::shared() {
  // Never destroyed: Qt's lists of factories and observers go at exit in their own order.
  static auto *const bridge = [] {
    auto *holder = new std::shared_ptr<DesktopAccessibilityBridge>(new DesktopAccessibilityBridge);
    (*holder)->install();
    addAccessibilityNotificationObserver(*holder);
    return holder;
  }();
  return **bridge;
}

DesktopAccessibilityBridge::~DesktopAccessibilityBridge() = default;

void DesktopAccessibilityBridge::install() {
  QAccessible::installFactory(&AccessibleHostWindow::factory);
  QAccessible::installActivationObserver(this);
  // The window system's bridge is made on first use: asked now, it starts watching the desktop's
  // accessibility bus (where there is none, as offscreen, nothing is made).
  (void)QAccessible::isActive();
}

void DesktopAccessibilityBridge::setHost(HostWindow *host) {
  m_host = host;
  invalidate();
  followReader();
}

void DesktopAccessibilityBridge::followReader() {
  // Off without a reader is left to what the run set: a test may have switched it on itself.
  if (const std::optional<bool> held = heldVoiceOver())
    setVoiceOverRunning(*held);
  else if (QAccessible::isActive())
    setVoiceOverRunning(true);
}

void DesktopAccessibilityBridge::holdVoiceOver(std::optional<bool> held) {
  m_voiceOverHeld = held;
  followReader();
}

void DesktopAccessibilityBridge::accessibilityActiveChanged(bool active) {
  invalidate();
  setVoiceOverRunning(heldVoiceOver().value_or(active));
}

std::optional<bool> DesktopAccessibilityBridge::heldVoiceOver() const {
  return m_voiceOverHeld ? m_voiceOverHeld : UIDeviceProfile::current().voiceOver;
}

bool DesktopAccessibilityBridge::isListening() const { return m_watcher || QAccessible::isActive(); }

void DesktopAccessibilityBridge::send(QAccessibleEvent &event) {
  ++m_eventsSent;
  if (m_watcher) m_watcher(event);
  QAccessible::updateAccessibility(&event);
}

void DesktopAccessibilityBridge::invalidate() {
  m_reading.fresh = false;
  queueRelease();
}

void DesktopAccessibilityBridge::queueRelease() {
  if (m_releaseQueued || m_interfaces.empty() || !QCoreApplication::instance()) return;
  m_releaseQueued = true;
  // Later, never inside a call Qt is making on one of them.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { DesktopAccessibilityBridge::shared().releaseGone(); }, Qt::QueuedConnection);
}

void DesktopAccessibilityBridge::releaseGone() {
  m_releaseQueued = false;
  for (auto it = m_interfaces.begin(); it != m_interfaces.end();) {
    if (it->second->isValid()) {
      ++it;
      continue;
    }
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(it->second));
    it = m_interfaces.erase(it);
  }
}

void DesktopAccessibilityBridge::refresh() {
  const auto window = UIWindow::keyWindow();
  if (m_reading.fresh && m_reading.window.lock() == window) return;
  Reading reading;
  reading.fresh = true;
  reading.window = window;
  if (window) {
    const auto root = accessibilityModalRoot(window);
    if (root && root != window && !root->isAccessibilityElement()) reading.surface = root;
    const auto elements = accessibilityElementsInReadingOrder(window);
    reading.elements.reserve(elements.size());
    reading.shape.push_back(reading.surface.lock().get());
    for (const auto &element : elements) {
      reading.shape.push_back(element.get());
      reading.index.emplace(element.get(), int(reading.elements.size()));
      reading.elements.push_back(element);
      if (!dynamic_cast<const UIView *>(element.get())) reading.kept.push_back(element);
    }
  }
  m_reading = std::move(reading);
  m_shapeRead = m_reading.shape;
}

void DesktopAccessibilityBridge::queueShapeCheck() {
  if (m_shapeCheckQueued || !m_shapeRead || !QCoreApplication::instance()) return;
  m_shapeCheckQueued = true;
  // Once for all the frames of one turn of the loop.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { DesktopAccessibilityBridge::shared().checkShape(); }, Qt::QueuedConnection);
}

void DesktopAccessibilityBridge::checkShape() {
  m_shapeCheckQueued = false;
  if (!m_shapeRead || !isListening()) return;
  const auto before = *m_shapeRead;
  refresh();
  if (m_reading.shape == before) return;
  sendStructureChange();
  // The cursor stays where it was while that is still read, else it starts again at the top.
  const auto focus = m_focus.lock();
  if (!m_focusOnFirst && focus && m_reading.index.count(focus.get())) return;
  m_focus.reset();
  m_focusOnFirst = true;
  sendFocus(focusedElement());
}

AccessibleElement *DesktopAccessibilityBridge::interfaceFor(const UIAccessibilityPtr &element) {
  if (!element) return nullptr;
  auto &slot = m_interfaces[element.get()];
  if (slot && slot->element() == element) return slot;
  // A new object where a gone one was: the old interface answers invalid until it is dropped.
  if (slot) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(slot));
  slot = new AccessibleElement(*this, element);
  QAccessible::registerAccessibleInterface(slot);
  return slot;
}

bool DesktopAccessibilityBridge::isSurface(const AccessibleElement &element) const {
  const auto surface = m_reading.surface.lock();
  return surface && element.element() == surface;
}

int DesktopAccessibilityBridge::childCount() {
  refresh();
  const int own = m_reading.surface.lock() ? 1 : int(m_reading.elements.size());
  return own + (m_announcement.isEmpty() ? 0 : 1);
}

QAccessibleInterface *DesktopAccessibilityBridge::child(int index) {
  refresh();
  if (index < 0) return nullptr;
  if (const auto surface = m_reading.surface.lock()) {
    if (index == 0) return interfaceFor(surface);
  } else if (index < int(m_reading.elements.size())) {
    return interfaceFor(m_reading.elements[std::size_t(index)].lock());
  }
  return index == childCount() - 1 && !m_announcement.isEmpty() ? announcementInterface() : nullptr;
}

int DesktopAccessibilityBridge::indexOfChild(const QAccessibleInterface *child) {
  refresh();
  if (!child) return -1;
  if (child == m_announcer) return m_announcement.isEmpty() ? -1 : childCount() - 1;
  const auto *element = dynamic_cast<const AccessibleElement *>(child);
  if (!element) return -1;
  const auto object = element->element();
  if (const auto surface = m_reading.surface.lock()) return object == surface ? 0 : -1;
  const auto it = m_reading.index.find(object.get());
  return it == m_reading.index.end() ? -1 : it->second;
}

int DesktopAccessibilityBridge::surfaceChildCount(const AccessibleElement &surface) {
  refresh();
  return isSurface(surface) ? int(m_reading.elements.size()) : 0;
}

QAccessibleInterface *DesktopAccessibilityBridge::surfaceChild(const AccessibleElement &surface, int index) {
  refresh();
  if (!isSurface(surface) || index < 0 || index >= int(m_reading.elements.size())) return nullptr;
  return interfaceFor(m_reading.elements[std::size_t(index)].lock());
}

int DesktopAccessibilityBridge::indexInSurface(const AccessibleElement &element) {
  refresh();
  if (!m_reading.surface.lock()) return -1;
  const auto it = m_reading.index.find(element.element().get());
  return it == m_reading.index.end() ? -1 : it->second;
}

QAccessibleInterface *DesktopAccessibilityBridge::parentOf(const AccessibleElement &element) {
  refresh();
  const auto surface = m_reading.surface.lock();
  const auto object = element.element();
  if (surface && object != surface && m_reading.index.count(object.get())) return interfaceFor(surface);
  return m_host ? QAccessible::queryAccessibleInterface(m_host.data()) : nullptr;
}

QAccessibleInterface *DesktopAccessibilityBridge::announcementInterface() {
  if (!m_announcer) {
    m_announcer = new AccessibleAnnouncement(*this);
    QAccessible::registerAccessibleInterface(m_announcer);
  }
  return m_announcer;
}

QRect DesktopAccessibilityBridge::toDesktop(const CGRect &screenRect) const {
  if (CGRectIsNull(screenRect) || CGRectIsEmpty(screenRect)) return {};
  const CGFloat s = UIScreen::mainScreen()->scale();
  const QPoint origin = m_host ? m_host->mapToGlobal(QPoint(0, 0)) : QPoint();
  const int left = int(std::floor(CGRectGetMinX(screenRect) * s));
  const int top = int(std::floor(CGRectGetMinY(screenRect) * s));
  const int right = int(std::ceil(CGRectGetMaxX(screenRect) * s));
  const int bottom = int(std::ceil(CGRectGetMaxY(screenRect) * s));
  return {origin + QPoint(left, top), QSize(right - left, bottom - top)};
}

UIAccessibilityPtr DesktopAccessibilityBridge::focusedElement() {
  if (m_focusOnFirst) {
    refresh();
    for (const auto &element : m_reading.elements)
      if (auto first = element.lock()) return first;
    return nullptr;
  }
  return m_focus.lock();
}

void DesktopAccessibilityBridge::moveFocus(const UIAccessibilityPtr &element) {
  if (!element) return;
  m_focus = element;
  m_focusOnFirst = false;
  m_valueOf = element;
  m_lastValue = element->accessibilityValue();
  sendFocus(element);
}

void DesktopAccessibilityBridge::sendFocus(const UIAccessibilityPtr &element) {
  if (!element || !isListening()) return;
  QAccessibleEvent event(interfaceFor(element), QAccessible::Focus);
  send(event);
}

void DesktopAccessibilityBridge::sendStructureChange() {
  if (!m_host || !isListening()) return;
  QAccessibleEvent reorder(m_host.data(), QAccessible::ObjectReorder);
  send(reorder);
  // Qt 6.4's bus bridge drops the reorder: a child made under the window is what tells a reader
  // there that the window's children changed.
  if (childCount() > 0)
    if (QAccessibleInterface *first = child(0)) {
      QAccessibleEvent created(first, QAccessible::ObjectCreated);
      send(created);
    }
}

void DesktopAccessibilityBridge::accessibilityNotificationPosted(UIAccessibilityNotifications notification,
                                                                 const UIAccessibilityNotificationArgument &argument) {
  invalidate();
  switch (notification) {
  case UIAccessibilityScreenChangedNotification:
    m_announcement.clear();
    sendStructureChange();
    if (argument.element) {
      moveFocus(argument.element);
    } else {
      m_focus.reset();
      m_focusOnFirst = true;
      if (isListening()) sendFocus(focusedElement());
    }
    break;
  case UIAccessibilityLayoutChangedNotification:
    sendStructureChange();
    if (argument.element) moveFocus(argument.element);
    break;
  case UIAccessibilityPageScrolledNotification:
  case UIAccessibilityAnnouncementNotification:
    if (!argument.text.isEmpty()) {
      const bool added = m_announcement.isEmpty();
      m_announcement = argument.text;
      if (!isListening()) break;
      if (added) sendStructureChange();
      QAccessibleEvent shown(announcementInterface(), QAccessible::ObjectShow);
      send(shown);
      QAccessibleEvent renamed(announcementInterface(), QAccessible::NameChanged);
      send(renamed);
    } else if (notification == UIAccessibilityPageScrolledNotification) {
      sendStructureChange();
    }
    break;
  case kFocusRequest: moveFocus(argument.element); break;
  default: break;
  }
}

void DesktopAccessibilityBridge::frameChanged() {
  invalidate();
  if (!isListening()) return;
  queueShapeCheck();
  if (m_focusOnFirst) return;
  const auto focus = m_focus.lock();
  if (!focus) return;
  const QString value = focus->accessibilityValue();
  if (focus != m_valueOf.lock()) {
    m_valueOf = focus;
    m_lastValue = value;
    return;
  }
  if (value == m_lastValue) return;
  m_lastValue = value;
  AccessibleElement *element = interfaceFor(focus);
  QAccessibleValueChangeEvent event(element, element->valueInterface() ? element->currentValue() : QVariant(value));
  send(event);
}

} // namespace platform

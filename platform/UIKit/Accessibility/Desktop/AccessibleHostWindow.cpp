#include "AccessibleHostWindow.h"

#include "DesktopAccessibilityBridge.h"

#include "UIKit/PlatformWindow.h"

#include <QGuiApplication>

namespace platform {

AccessibleHostWindow::AccessibleHostWindow(DesktopAccessibilityBridge &bridge, HostWindow *host)
    : m_bridge(bridge), m_host(host) {}

QAccessibleInterface *AccessibleHostWindow::factory(const QString &, QObject *object) {
  auto *host = dynamic_cast<HostWindow *>(object);
  return host ? new AccessibleHostWindow(DesktopAccessibilityBridge::shared(), host) : nullptr;
}

bool AccessibleHostWindow::isValid() const { return !m_host.isNull(); }
QObject *AccessibleHostWindow::object() const { return m_host.data(); }
QWindow *AccessibleHostWindow::window() const { return m_host.data(); }

// Only the host the reader reads has the elements: another one (a second test window) is empty.
QAccessibleInterface *AccessibleHostWindow::childAt(int x, int y) const {
  for (int i = childCount() - 1; i >= 0; --i)
    if (QAccessibleInterface *c = child(i); c && c->rect().contains(x, y)) return c;
  return nullptr;
}

QAccessibleInterface *AccessibleHostWindow::parent() const { return QAccessible::queryAccessibleInterface(qApp); }

QAccessibleInterface *AccessibleHostWindow::child(int index) const {
  return m_host && m_bridge.host() == m_host ? m_bridge.child(index) : nullptr;
}

int AccessibleHostWindow::childCount() const { return m_host && m_bridge.host() == m_host ? m_bridge.childCount() : 0; }

int AccessibleHostWindow::indexOfChild(const QAccessibleInterface *child) const {
  return m_host && m_bridge.host() == m_host ? m_bridge.indexOfChild(child) : -1;
}

QString AccessibleHostWindow::text(QAccessible::Text t) const {
  if (!m_host || t != QAccessible::Name) return {};
  return m_host->title();
}

void AccessibleHostWindow::setText(QAccessible::Text, const QString &) {}

QRect AccessibleHostWindow::rect() const {
  return m_host ? QRect(m_host->mapToGlobal(QPoint(0, 0)), m_host->size()) : QRect();
}

QAccessible::State AccessibleHostWindow::state() const {
  QAccessible::State state;
  if (!m_host) {
    state.invalid = true;
    return state;
  }
  if (m_host->isActive()) state.active = true;
  if (!m_host->isVisible()) state.invisible = true;
  state.focusable = true;
  return state;
}

} // namespace platform

#pragma once
// The host window as the application's one window on the desktop's accessibility bus: its children
// are what the bridge reads of the key window.

#include <QAccessibleInterface>
#include <QPointer>

namespace platform {

class DesktopAccessibilityBridge;
class HostWindow;

class AccessibleHostWindow : public QAccessibleInterface {
public:
  AccessibleHostWindow(DesktopAccessibilityBridge &bridge, HostWindow *host);

  // The factory Qt asks for every object: an interface for host windows.
  static QAccessibleInterface *factory(const QString &className, QObject *object);

  bool isValid() const override;
  QObject *object() const override;
  QWindow *window() const override;
  QAccessibleInterface *childAt(int x, int y) const override;
  QAccessibleInterface *parent() const override;
  QAccessibleInterface *child(int index) const override;
  int childCount() const override;
  int indexOfChild(const QAccessibleInterface *child) const override;
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text t, const QString &text) override;
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::Window; }
  QAccessible::State state() const override;

private:
  DesktopAccessibilityBridge &m_bridge;
  QPointer<HostWindow> m_host;
};

} // namespace platform

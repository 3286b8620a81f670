#pragma once
// One element of the platform's accessibility model as Qt's accessibility interface, with its
// action, value and text faces: role and state from the traits, name from the label, description
// from the hint, the frame in the desktop's pixels. It holds its element weakly: once the element
// is gone it answers invalid (and empty) until the bridge drops it.

#include "UIKit/UIAccessibility.h"

#include <QAccessible>
#include <QAccessibleInterface>

#include <memory>

namespace platform {

class DesktopAccessibilityBridge;

class AccessibleElement : public QAccessibleInterface,
                          public QAccessibleActionInterface,
                          public QAccessibleValueInterface,
                          public QAccessibleTextInterface {
public:
  AccessibleElement(DesktopAccessibilityBridge &bridge, const UIAccessibilityPtr &element);

  UIAccessibilityPtr element() const { return m_element.lock(); }
  // The role a reader hears for these traits (and class: a switch is a check box).
  static QAccessible::Role roleFor(const UIAccessibility &element);
  static QAccessible::State stateFor(const UIAccessibility &element);

  bool isValid() const override;
  QObject *object() const override { return nullptr; }
  QWindow *window() const override;
  QAccessibleInterface *childAt(int x, int y) const override;
  QAccessibleInterface *parent() const override;
  QAccessibleInterface *child(int index) const override;
  int childCount() const override;
  int indexOfChild(const QAccessibleInterface *child) const override;
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text t, const QString &text) override;
  QRect rect() const override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;
  void *interface_cast(QAccessible::InterfaceType type) override;

  // Actions: press activates, increase and decrease step an adjustable element, focus moves the
  // reader's cursor, escape dismisses a modal surface.
  QStringList actionNames() const override;
  void doAction(const QString &actionName) override;
  QStringList keyBindingsForAction(const QString &actionName) const override;
  static QString escapeAction();

  // The number at the start of the value (a slider's own value).
  QVariant currentValue() const override;
  // One step towards the value asked.
  void setCurrentValue(const QVariant &value) override;
  QVariant maximumValue() const override;
  QVariant minimumValue() const override;
  QVariant minimumStepSize() const override;

  // The text of static text and headers (the label), of search fields (the value).
  void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
  int selectionCount() const override { return 0; }
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint &point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
  bool isAdjustable() const;
  bool hasText() const;
  QString readText() const;

  DesktopAccessibilityBridge &m_bridge;
  std::weak_ptr<UIAccessibility> m_element;
};

} // namespace platform

#include "AccessibleElement.h"

#include "DesktopAccessibilityBridge.h"

#include "UIKit/PlatformWindow.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UISlider.h"
#include "UIKit/UISwitch.h"

#include <QRegularExpression>

namespace platform {

namespace {

// The first trait that names a role wins: an adjustable button is a slider, an image that is a
// button is a button.
constexpr std::pair<UIAccessibilityTraits, QAccessible::Role> kRoles[] = {
    {UIAccessibilityTraitAdjustable, QAccessible::Slider},
    {UIAccessibilityTraitSearchField, QAccessible::EditableText},
    {UIAccessibilityTraitLink, QAccessible::Link},
    {UIAccessibilityTraitButton, QAccessible::Button},
    {UIAccessibilityTraitHeader, QAccessible::Heading},
    {UIAccessibilityTraitImage, QAccessible::Graphic},
    {UIAccessibilityTraitStaticText, QAccessible::StaticText},
};

std::optional<double> leadingNumber(const QString &text) {
  static const QRegularExpression number(QStringLiteral("^\\s*(-?\\d+(?:[.,]\\d+)?)"));
  const auto match = number.match(text);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

AccessibleElement::AccessibleElement(DesktopAccessibilityBridge &bridge, const UIAccessibilityPtr &element)
    : m_bridge(bridge), m_element(element) {}

QAccessible::Role AccessibleElement::roleFor(const UIAccessibility &element) {
  if (dynamic_cast<const UISwitch *>(&element)) return QAccessible::CheckBox;
  const UIAccessibilityTraits traits = element.accessibilityTraits();
  for (const auto &[trait, role] : kRoles)
    if (traits & trait) return role;
  return QAccessible::StaticText;
}

QAccessible::State AccessibleElement::stateFor(const UIAccessibility &element) {
  QAccessible::State state;
  const UIAccessibilityTraits traits = element.accessibilityTraits();
  state.focusable = true;
  if (traits & UIAccessibilityTraitSelected) state.selectable = state.selected = true;
  if (traits & UIAccessibilityTraitNotEnabled) state.disabled = true;
  if (traits & UIAccessibilityTraitSearchField) state.editable = true;
  if (traits & UIAccessibilityTraitLink) state.linked = true;
  if (const auto *toggle = dynamic_cast<const UISwitch *>(&element)) {
    state.checkable = true;
    state.checked = toggle->isOn();
  }
  if (!platform::accessibilityIsShown(element)) state.invisible = true;
  return state;
}

bool AccessibleElement::isValid() const { return !m_element.expired(); }

QWindow *AccessibleElement::window() const { return m_bridge.host(); }

QAccessibleInterface *AccessibleElement::childAt(int x, int y) const {
  for (int i = childCount() - 1; i >= 0; --i)
    if (QAccessibleInterface *c = child(i); c && c->rect().contains(x, y)) return c;
  return nullptr;
}

QAccessibleInterface *AccessibleElement::parent() const { return isValid() ? m_bridge.parentOf(*this) : nullptr; }

QAccessibleInterface *AccessibleElement::child(int index) const {
  return m_bridge.isSurface(*this) ? m_bridge.surfaceChild(*this, index) : nullptr;
}

int AccessibleElement::childCount() const { return m_bridge.isSurface(*this) ? m_bridge.surfaceChildCount(*this) : 0; }

int AccessibleElement::indexOfChild(const QAccessibleInterface *child) const {
  const auto *element = dynamic_cast<const AccessibleElement *>(child);
  if (!element || !m_bridge.isSurface(*this) || m_bridge.parentOf(*element) != this) return -1;
  return m_bridge.indexInSurface(*element);
}

QString AccessibleElement::text(QAccessible::Text t) const {
  const auto element = m_element.lock();
  if (!element) return {};
  switch (t) {
  case QAccessible::Name: return element->accessibilityLabel();
  case QAccessible::Description:
  case QAccessible::Help: return element->accessibilityHint();
  case QAccessible::Value: return element->accessibilityValue();
  case QAccessible::Accelerator:
  case QAccessible::DebugDescription:
  case QAccessible::UserText: break;
  }
  return {};
}

// A reader does not rename what it reads.
void AccessibleElement::setText(QAccessible::Text, const QString &) {}

QRect AccessibleElement::rect() const {
  const auto element = m_element.lock();
  return element ? m_bridge.toDesktop(element->accessibilityFrame()) : QRect();
}

QAccessible::Role AccessibleElement::role() const {
  const auto element = m_element.lock();
  if (!element) return QAccessible::NoRole;
  return m_bridge.isSurface(*this) ? QAccessible::Dialog : roleFor(*element);
}

QAccessible::State AccessibleElement::state() const {
  QAccessible::State state;
  const auto element = m_element.lock();
  if (!element) {
    state.invalid = true;
    return state;
  }
  if (m_bridge.isSurface(*this)) {
    state.modal = true;
    return state;
  }
  state = stateFor(*element);
  if (m_bridge.focusedElement() == element) state.focused = true;
  return state;
}

void *AccessibleElement::interface_cast(QAccessible::InterfaceType type) {
  switch (type) {
  case QAccessible::ActionInterface: return static_cast<QAccessibleActionInterface *>(this);
  case QAccessible::ValueInterface: return isAdjustable() ? static_cast<QAccessibleValueInterface *>(this) : nullptr;
  case QAccessible::TextInterface: return hasText() ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
  default: return nullptr;
  }
}

QString AccessibleElement::escapeAction() { return QStringLiteral("escape"); }

QStringList AccessibleElement::actionNames() const {
  if (!isValid()) return {};
  if (m_bridge.isSurface(*this)) return {escapeAction()};
  QStringList names{pressAction(), setFocusAction()};
  if (isAdjustable()) names << increaseAction() << decreaseAction();
  return names;
}

void AccessibleElement::doAction(const QString &actionName) {
  const auto element = m_element.lock();
  if (!element) return;
  if (actionName == escapeAction()) {
    UIAccessibilityInspector::escape(element);
  } else if (actionName == pressAction()) {
    m_bridge.moveFocus(element);
    UIAccessibilityInspector::activate(element);
  } else if (actionName == setFocusAction()) {
    m_bridge.moveFocus(element);
  } else if (isAdjustable() && (actionName == increaseAction() || actionName == decreaseAction())) {
    const QString before = element->accessibilityValue();
    if (actionName == increaseAction())
      element->accessibilityIncrement();
    else
      element->accessibilityDecrement();
    // The element may be gone after its own action.
    if (const auto after = m_element.lock(); after && after->accessibilityValue() != before) {
      QAccessibleValueChangeEvent event(this, currentValue());
      m_bridge.send(event);
    }
  }
}

QStringList AccessibleElement::keyBindingsForAction(const QString &) const { return {}; }

bool AccessibleElement::isAdjustable() const {
  const auto element = m_element.lock();
  return element && !m_bridge.isSurface(*this) && (element->accessibilityTraits() & UIAccessibilityTraitAdjustable);
}

bool AccessibleElement::hasText() const {
  const auto element = m_element.lock();
  if (!element || m_bridge.isSurface(*this)) return false;
  const QAccessible::Role role = roleFor(*element);
  return role == QAccessible::StaticText || role == QAccessible::Heading || role == QAccessible::EditableText;
}

QVariant AccessibleElement::currentValue() const {
  const auto element = m_element.lock();
  if (!element) return {};
  if (const auto *slider = dynamic_cast<const UISlider *>(element.get())) return double(slider->value());
  const auto number = leadingNumber(element->accessibilityValue());
  return number ? QVariant(*number) : QVariant(0.0);
}

void AccessibleElement::setCurrentValue(const QVariant &value) {
  const double now = currentValue().toDouble();
  const double wanted = value.toDouble();
  if (wanted > now)
    doAction(increaseAction());
  else if (wanted < now)
    doAction(decreaseAction());
}

QVariant AccessibleElement::maximumValue() const {
  const auto element = m_element.lock();
  if (const auto *slider = dynamic_cast<const UISlider *>(element.get())) return double(slider->maximumValue());
  // The platform's adjustable elements give no range: the value is its own bound.
  return currentValue();
}

QVariant AccessibleElement::minimumValue() const {
  const auto element = m_element.lock();
  if (const auto *slider = dynamic_cast<const UISlider *>(element.get())) return double(slider->minimumValue());
  return currentValue();
}

QVariant AccessibleElement::minimumStepSize() const { return 0.0; }

QString AccessibleElement::readText() const {
  const auto element = m_element.lock();
  if (!element) return {};
  return element->accessibilityTraits() & UIAccessibilityTraitSearchField ? element->accessibilityValue()
                                                                          : element->accessibilityLabel();
}

void AccessibleElement::selection(int, int *startOffset, int *endOffset) const { *startOffset = *endOffset = 0; }
// The reader reads; selecting and moving a caret belong to the text views' own input.
void AccessibleElement::addSelection(int, int) {}
void AccessibleElement::removeSelection(int) {}
void AccessibleElement::setSelection(int, int, int) {}
void AccessibleElement::setCursorPosition(int) {}

QString AccessibleElement::text(int startOffset, int endOffset) const {
  const QString all = readText();
  if (endOffset < 0 || endOffset > all.size()) endOffset = int(all.size());
  startOffset = std::clamp(startOffset, 0, endOffset);
  return all.mid(startOffset, endOffset - startOffset);
}

int AccessibleElement::characterCount() const { return int(readText().size()); }

// Characters have no place of their own: the element's rectangle stands for each.
QRect AccessibleElement::characterRect(int offset) const {
  return offset >= 0 && offset < characterCount() ? rect() : QRect();
}

int AccessibleElement::offsetAtPoint(const QPoint &) const { return -1; }
void AccessibleElement::scrollToSubstring(int, int) {}

QString AccessibleElement::attributes(int offset, int *startOffset, int *endOffset) const {
  *startOffset = 0;
  (void)offset;
  *endOffset = characterCount();
  return {};
}

} // namespace platform

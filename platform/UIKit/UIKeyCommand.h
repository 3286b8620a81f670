#pragma once
// A hardware-keyboard shortcut a responder offers: a key with modifier flags and the action it
// sends up the chain from that responder.

#include "UIResponder.h"

#include "Foundation/NSObjCRuntime.h"

#include <QString>

#include <memory>

enum UIKeyModifierFlags : NSInteger {
  UIKeyModifierAlphaShift = 1 << 16,
  UIKeyModifierShift = 1 << 17,
  UIKeyModifierControl = 1 << 18,
  UIKeyModifierAlternate = 1 << 19,
  UIKeyModifierCommand = 1 << 20,
  UIKeyModifierNumericPad = 1 << 21,
};

inline const QString UIKeyInputUpArrow = QStringLiteral("UIKeyInputUpArrow");
inline const QString UIKeyInputDownArrow = QStringLiteral("UIKeyInputDownArrow");
inline const QString UIKeyInputLeftArrow = QStringLiteral("UIKeyInputLeftArrow");
inline const QString UIKeyInputRightArrow = QStringLiteral("UIKeyInputRightArrow");
inline const QString UIKeyInputEscape = QStringLiteral("UIKeyInputEscape");

class UIKeyCommand : public UIActionTarget {
public:
  static std::shared_ptr<UIKeyCommand>
  keyCommandWithInputModifierFlagsAction(const QString &input, NSInteger modifierFlags, const QString &action) {
    return std::make_shared<UIKeyCommand>(input, modifierFlags, action);
  }
  UIKeyCommand(QString input, NSInteger modifierFlags, QString action)
      : m_input(std::move(input)), m_modifierFlags(modifierFlags), m_action(std::move(action)) {}

  QString input() const { return m_input; }
  NSInteger modifierFlags() const { return m_modifierFlags; }
  QString action() const { return m_action; }

  // Whether a key press is this command: the same key (letters in either case) with the same
  // modifiers, caps lock and the numeric pad aside.
  bool matches(const QString &input, NSInteger modifierFlags) const;

private:
  QString m_input;
  NSInteger m_modifierFlags;
  QString m_action;
};

using UIKeyCommandPtr = std::shared_ptr<UIKeyCommand>;

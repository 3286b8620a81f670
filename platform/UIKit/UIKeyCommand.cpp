#include "UIKeyCommand.h"

bool UIKeyCommand::matches(const QString &input, NSInteger flags) const {
  constexpr NSInteger ignored = UIKeyModifierAlphaShift | UIKeyModifierNumericPad;
  if ((flags & ~ignored) != (m_modifierFlags & ~ignored)) return false;
  return m_input.compare(input, Qt::CaseInsensitive) == 0;
}

#include "Shell/Controls/EDToggleBarButtonItem.h"

void EDToggleBarButtonItem::setToggleState(unsigned int state) {
  m_toggleState = state;
  const auto it = m_titlesForState.constFind(state);
  if (it != m_titlesForState.constEnd()) setTitle(*it);
}

void EDToggleBarButtonItem::setTitleForToggleState(const QString &title, unsigned int state) {
  if (title.isNull()) return;
  m_titlesForState.insert(state, title);
}

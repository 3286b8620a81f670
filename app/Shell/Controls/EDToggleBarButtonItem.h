#pragma once
// A bar item whose title follows a toggle state: each state may have a title of its own; a state
// without one leaves the title as it is.

#include "UIKit/UIBarButtonItem.h"

#include <QMap>

class EDToggleBarButtonItem : public UIBarButtonItem {
public:
  using UIBarButtonItem::UIBarButtonItem;

  unsigned int toggleState() const { return m_toggleState; }
  // Shows the state's title when it has one.
  void setToggleState(unsigned int state);
  // A null title is ignored; the shown title does not change.
  void setTitleForToggleState(const QString &title, unsigned int state);
  // State to title.
  QMap<unsigned int, QString> titlesForState() const { return m_titlesForState; }

private:
  unsigned int m_toggleState = 0;
  QMap<unsigned int, QString> m_titlesForState;
};

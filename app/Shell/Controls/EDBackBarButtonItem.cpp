#include "Shell/Controls/EDBackBarButtonItem.h"

#include "Shell/Theme/EDThemeNotebook.h"

EDBackBarButtonItem::EDBackBarButtonItem(const QString &title, const UIActionTargetPtr &target, const QString &action) {
  const auto theme = EDThemeNotebook::sharedTheme();
  m_backButton = theme->backButtonWithTitle(title, target, action);
  m_backButton->setTitleColorForState(UIColor::grayColor(), UIControlStateDisabled);
  m_backButton->setAdjustsImageWhenDisabled(false);
  setCustomView(EDThemeNotebook::backButtonContainer(m_backButton));
}

void EDBackBarButtonItem::setEnabled(bool enabled) {
  UIBarButtonItem::setEnabled(enabled);
  if (!m_backButton) return;
  m_backButton->setEnabled(enabled);
  m_backButton->setTintColor(enabled ? EDThemeNotebook::sharedTheme()->keyColor() : UIColor::grayColor());
  m_backButton->setAlpha(enabled ? 1 : kDisabledAlpha);
}

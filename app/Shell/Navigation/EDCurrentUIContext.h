#pragma once
// The place now on screen; every change is announced with "EDUINavigationURLDidChange" (object:
// the new URL) on the default centre. Main thread.

#include "Shell/Navigation/EDUINavigationURL.h"

#include <QString>

inline const QString EDUINavigationURLDidChange = QStringLiteral("EDUINavigationURLDidChange");

class EDCurrentUIContext {
public:
  static const std::shared_ptr<EDCurrentUIContext> &sharedCurrentUIContext();

  const EDUINavigationURLPtr &uiNavigationURL() const { return m_uiNavigationURL; }
  // Null, the same object or an equal text change nothing and post nothing.
  void setUiNavigationURL(const EDUINavigationURLPtr &url);

private:
  EDUINavigationURLPtr m_uiNavigationURL;
};

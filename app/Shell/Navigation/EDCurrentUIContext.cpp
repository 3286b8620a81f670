#include "EDCurrentUIContext.h"

#include "Foundation/NSNotificationCenter.h"

const std::shared_ptr<EDCurrentUIContext> &EDCurrentUIContext::sharedCurrentUIContext() {
  static const auto context = std::make_shared<EDCurrentUIContext>();
  return context;
}

void EDCurrentUIContext::setUiNavigationURL(const EDUINavigationURLPtr &url) {
  if (!url || url == m_uiNavigationURL) return;
  if (m_uiNavigationURL && m_uiNavigationURL->string() == url->string()) return;
  m_uiNavigationURL = url;
  NSNotificationCenter::defaultCenter()->postNotificationName(EDUINavigationURLDidChange, url);
}

#include "EDAttributedPostMessageCache.h"

EDAttributedPostMessageCache::EDAttributedPostMessageCache() { m_cache.setCountLimit(kCountLimit); }

const std::shared_ptr<EDAttributedPostMessageCache> &EDAttributedPostMessageCache::sharedInstance() {
  static const auto instance = std::make_shared<EDAttributedPostMessageCache>();
  return instance;
}

NSAttributedStringPtr EDAttributedPostMessageCache::attributedStringForKey(const QString &key) {
  if (key.isNull()) return nullptr;
  return m_cache.objectForKey(key);
}

void EDAttributedPostMessageCache::setAttributedStringForKey(const NSAttributedStringPtr &string, const QString &key) {
  if (!string || key.isNull()) return;
  m_cache.setObject(string, key);
}

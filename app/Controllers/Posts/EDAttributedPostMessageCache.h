#pragma once
// Post messages already turned from HTML into attributed text, shared by the full post headers so
// that scrolling back to a post does not parse its message again. Keyed by the message itself: a
// hash of it could let two messages share an entry and show one post's text in another.

#include "UIKit/NSAttributedString.h"

#include "Foundation/NSCache.h"

#include <QString>

#include <memory>

class EDAttributedPostMessageCache {
public:
  static constexpr NSUInteger kCountLimit = 20;

  EDAttributedPostMessageCache();
  static const std::shared_ptr<EDAttributedPostMessageCache> &sharedInstance();

  // Nil for a null key or one not held.
  NSAttributedStringPtr attributedStringForKey(const QString &key);
  // Nothing for a null string or key.
  void setAttributedStringForKey(const NSAttributedStringPtr &string, const QString &key);

  NSCache<QString, NSAttributedStringPtr> &attributedStringCache() { return m_cache; }

private:
  NSCache<QString, NSAttributedStringPtr> m_cache;
};

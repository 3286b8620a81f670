#include "NSHTTPCookieStorage.h"

#include "NSClock.h"

#include <algorithm>

namespace {
bool sameCookie(const NSHTTPCookie &a, const NSHTTPCookie &b) {
  return a.name() == b.name() && a.domain().compare(b.domain(), Qt::CaseInsensitive) == 0 && a.path() == b.path();
}
} // namespace

NSHTTPCookieStorage &NSHTTPCookieStorage::sharedHTTPCookieStorage() {
  static auto *storage = new NSHTTPCookieStorage;
  return *storage;
}

std::vector<NSHTTPCookiePtr> NSHTTPCookieStorage::cookies() const {
  const NSDate now = NSDate::date();
  std::lock_guard lock(m_mutex);
  std::vector<NSHTTPCookiePtr> live;
  for (const auto &c : m_cookies)
    if (!c->isExpiredAt(now)) live.push_back(c);
  return live;
}

std::vector<NSHTTPCookiePtr> NSHTTPCookieStorage::cookiesForURL(const NSURL &url) const {
  std::vector<NSHTTPCookiePtr> matching;
  for (const auto &c : cookies())
    if (c->matchesURL(url)) matching.push_back(c);
  std::stable_sort(matching.begin(), matching.end(), [](const NSHTTPCookiePtr &a, const NSHTTPCookiePtr &b) {
    return a->path().size() > b->path().size();
  });
  return matching;
}

void NSHTTPCookieStorage::setCookie(const NSHTTPCookiePtr &cookie) {
  if (!cookie) return;
  std::lock_guard lock(m_mutex);
  if (m_policy == NSHTTPCookieAcceptPolicyNever) return;
  m_cookies.erase(std::remove_if(m_cookies.begin(), m_cookies.end(),
                                 [&](const NSHTTPCookiePtr &c) { return sameCookie(*c, *cookie); }),
                  m_cookies.end());
  // A cookie set with a past date is how a server deletes one.
  if (!cookie->isExpiredAt(NSDate::date())) m_cookies.push_back(cookie);
}

void NSHTTPCookieStorage::setCookiesForURL(const std::vector<NSHTTPCookiePtr> &cookies, const NSURL &url,
                                           const NSURL &mainDocumentURL) {
  if (cookieAcceptPolicy() == NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain && !mainDocumentURL.isNil() &&
      url.host().compare(mainDocumentURL.host(), Qt::CaseInsensitive) != 0)
    return;
  for (const auto &c : cookies)
    setCookie(c);
}

void NSHTTPCookieStorage::deleteCookie(const NSHTTPCookiePtr &cookie) {
  if (!cookie) return;
  std::lock_guard lock(m_mutex);
  m_cookies.erase(std::remove_if(m_cookies.begin(), m_cookies.end(),
                                 [&](const NSHTTPCookiePtr &c) { return sameCookie(*c, *cookie); }),
                  m_cookies.end());
}

void NSHTTPCookieStorage::deleteCookiesNamed(const QString &name) {
  std::lock_guard lock(m_mutex);
  m_cookies.erase(
      std::remove_if(m_cookies.begin(), m_cookies.end(), [&](const NSHTTPCookiePtr &c) { return c->name() == name; }),
      m_cookies.end());
}

void NSHTTPCookieStorage::removeAllCookies() {
  std::lock_guard lock(m_mutex);
  m_cookies.clear();
}

NSHTTPCookieAcceptPolicy NSHTTPCookieStorage::cookieAcceptPolicy() const {
  std::lock_guard lock(m_mutex);
  return m_policy;
}

void NSHTTPCookieStorage::setCookieAcceptPolicy(NSHTTPCookieAcceptPolicy policy) {
  std::lock_guard lock(m_mutex);
  m_policy = policy;
}

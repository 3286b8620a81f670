#pragma once
// The process's cookie store, shared by every URL load that handles cookies. A cookie replaces one
// with the same name, domain and path; expired cookies (on the one clock) are neither kept nor
// sent.

#include "NSHTTPCookie.h"

#include <mutex>

enum NSHTTPCookieAcceptPolicy : NSUInteger {
  NSHTTPCookieAcceptPolicyAlways = 0,
  NSHTTPCookieAcceptPolicyNever = 1,
  NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain = 2,
};

class NSHTTPCookieStorage {
public:
  // A jar of its own, apart from the shared one (the store keeps its cookies so).
  NSHTTPCookieStorage() = default;
  static NSHTTPCookieStorage &sharedHTTPCookieStorage();

  std::vector<NSHTTPCookiePtr> cookies() const;
  // Those to send with a request for `url`, longest path first.
  std::vector<NSHTTPCookiePtr> cookiesForURL(const NSURL &url) const;
  void setCookie(const NSHTTPCookiePtr &cookie);
  void setCookiesForURL(const std::vector<NSHTTPCookiePtr> &cookies, const NSURL &url, const NSURL &mainDocumentURL);
  void deleteCookie(const NSHTTPCookiePtr &cookie);
  // Every cookie with that name, whatever its domain.
  void deleteCookiesNamed(const QString &name);
  void removeAllCookies();

  NSHTTPCookieAcceptPolicy cookieAcceptPolicy() const;
  void setCookieAcceptPolicy(NSHTTPCookieAcceptPolicy policy);

private:
  mutable std::mutex m_mutex;
  std::vector<NSHTTPCookiePtr> m_cookies;
  NSHTTPCookieAcceptPolicy m_policy = NSHTTPCookieAcceptPolicyAlways;
};

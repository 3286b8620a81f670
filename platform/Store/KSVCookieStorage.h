#pragma once
// The store's own cookie jar, apart from the process's shared one: filled only from answers of
// URLs inside the credential scope, sent only inside it (KSCredentialScope). Persistent cookies are
// kept owner-only in Library/Store/cookies.plist of the data folder; session cookies last for the
// process. Safe from any thread.

#include "Foundation/NSHTTPCookie.h"
#include "Foundation/NSHTTPCookieStorage.h"
#include "Foundation/NSURL.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QVariantMap>

#include <mutex>
#include <vector>

class KSVCookieStorage {
public:
  static KSVCookieStorage &sharedStorage();

  std::vector<NSHTTPCookiePtr> cookies();
  // Those to send to `url`: none outside the credential scope.
  std::vector<NSHTTPCookiePtr> cookiesForURL(const NSURL &url);
  // The Set-Cookie fields of an answer from `url`; ignored outside the scope, and a cookie for a
  // domain the host does not belong to is refused.
  void setCookiesFromResponseHeaderFields(const QList<QPair<QByteArray, QByteArray>> &fields, const NSURL &url);
  // Every cookie whose name (and domain and path, when given) match; nothing without a name.
  void removeCookiesWithProperties(const QVariantMap &properties);
  void removeAllCookies();

private:
  KSVCookieStorage() = default;
  void loadIfNeeded(); // under the lock
  void save();         // under the lock

  std::mutex m_mutex;
  QString m_loadedFor;
  NSHTTPCookieStorage m_jar;
};

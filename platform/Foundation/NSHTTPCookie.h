#pragma once
// An HTTP cookie: name, value, domain, path and attributes. Made from a property dictionary or
// from the Set-Cookie fields of a response.

#include "NSDate.h"

#include "NSURL.h"
#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class NSHTTPCookie;
using NSHTTPCookiePtr = std::shared_ptr<NSHTTPCookie>;

inline const QString NSHTTPCookieName = QStringLiteral("Name");
inline const QString NSHTTPCookieValue = QStringLiteral("Value");
inline const QString NSHTTPCookieDomain = QStringLiteral("Domain");
inline const QString NSHTTPCookiePath = QStringLiteral("Path");
inline const QString NSHTTPCookieExpires = QStringLiteral("Expires");
inline const QString NSHTTPCookieMaximumAge = QStringLiteral("Max-Age");
inline const QString NSHTTPCookieSecure = QStringLiteral("Secure");
inline const QString NSHTTPCookieDiscard = QStringLiteral("Discard");
inline const QString NSHTTPCookieOriginURL = QStringLiteral("OriginURL");
inline const QString NSHTTPCookieVersion = QStringLiteral("Version");
inline const QString NSHTTPCookieComment = QStringLiteral("Comment");
inline const QString NSHTTPCookiePort = QStringLiteral("Port");

class NSHTTPCookie {
public:
  explicit NSHTTPCookie(const QNetworkCookie &cookie);

  // Null unless the properties give a name, a value, a path ("/" when missing) and a domain (or
  // an origin URL to take it from). Expires is an NSDate or a text date; Max-Age seconds.
  static NSHTTPCookiePtr cookieWithProperties(const QVariantMap &properties);
  // The cookies of the Set-Cookie fields, with the URL's host and path as defaults.
  static std::vector<NSHTTPCookiePtr>
  cookiesWithResponseHeaderFields(const QList<QPair<QByteArray, QByteArray>> &fields, const NSURL &url);
  // {"Cookie": "a=1; b=2"}: all the cookies in one field; nothing for none.
  static QList<QPair<QString, QString>> requestHeaderFieldsWithCookies(const std::vector<NSHTTPCookiePtr> &cookies);

  QString name() const { return QString::fromUtf8(m_cookie.name()); }
  QString value() const { return QString::fromUtf8(m_cookie.value()); }
  QString domain() const { return m_cookie.domain(); }
  QString path() const { return m_cookie.path(); }
  // None for a session cookie.
  std::optional<NSDate> expiresDate() const;
  bool isSessionOnly() const { return m_cookie.isSessionCookie(); }
  bool isSecure() const { return m_cookie.isSecure(); }
  bool isHTTPOnly() const { return m_cookie.isHttpOnly(); }
  QVariantMap properties() const;

  // Whether the cookie goes with a request for `url` (domain, path, secure), ignoring expiry.
  bool matchesURL(const NSURL &url) const;
  bool isExpiredAt(const NSDate &date) const;
  const QNetworkCookie &networkCookie() const { return m_cookie; }

private:
  QNetworkCookie m_cookie;
};

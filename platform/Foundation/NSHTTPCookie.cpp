#include "NSHTTPCookie.h"

#include "NSClock.h"

#include <QDateTime>

NSHTTPCookie::NSHTTPCookie(const QNetworkCookie &cookie) : m_cookie(cookie) {}

NSHTTPCookiePtr NSHTTPCookie::cookieWithProperties(const QVariantMap &properties) {
  const QString name = properties.value(NSHTTPCookieName).toString();
  const QVariant value = properties.value(NSHTTPCookieValue);
  if (name.isEmpty() || !value.isValid()) return nullptr;
  QString domain = properties.value(NSHTTPCookieDomain).toString();
  if (domain.isEmpty()) domain = NSURL::URLWithString(properties.value(NSHTTPCookieOriginURL).toString()).host();
  if (domain.isEmpty()) return nullptr;
  QNetworkCookie c(name.toUtf8(), value.toString().toUtf8());
  c.setDomain(domain);
  const QString path = properties.value(NSHTTPCookiePath).toString();
  c.setPath(path.isEmpty() ? QStringLiteral("/") : path);
  const QVariant secure = properties.value(NSHTTPCookieSecure);
  c.setSecure(secure.isValid() &&
              (secure.typeId() == QMetaType::Bool ? secure.toBool()
                                                  : secure.toString().compare("FALSE", Qt::CaseInsensitive) != 0));
  const QVariant expires = properties.value(NSHTTPCookieExpires);
  const QVariant maxAge = properties.value(NSHTTPCookieMaximumAge);
  if (maxAge.isValid()) {
    c.setExpirationDate(NSDate(NSClock::now() + maxAge.toDouble()).toQDateTime());
  } else if (expires.canConvert<NSDate>() && expires.userType() == qMetaTypeId<NSDate>()) {
    c.setExpirationDate(expires.value<NSDate>().toQDateTime());
  } else if (expires.isValid()) {
    const QDateTime date = QDateTime::fromString(expires.toString(), Qt::RFC2822Date);
    if (date.isValid()) c.setExpirationDate(date);
  }
  if (properties.value(NSHTTPCookieDiscard).toString().compare("TRUE", Qt::CaseInsensitive) == 0)
    c.setExpirationDate(QDateTime());
  return std::make_shared<NSHTTPCookie>(c);
}

std::vector<NSHTTPCookiePtr>
NSHTTPCookie::cookiesWithResponseHeaderFields(const QList<QPair<QByteArray, QByteArray>> &fields, const NSURL &url) {
  std::vector<NSHTTPCookiePtr> cookies;
  for (const auto &[name, value] : fields) {
    if (name.compare("Set-Cookie", Qt::CaseInsensitive) != 0) continue;
    for (QNetworkCookie c : QNetworkCookie::parseCookies(value)) {
      c.normalize(url.toQUrl());
      cookies.push_back(std::make_shared<NSHTTPCookie>(c));
    }
  }
  return cookies;
}

QList<QPair<QString, QString>>
NSHTTPCookie::requestHeaderFieldsWithCookies(const std::vector<NSHTTPCookiePtr> &cookies) {
  QStringList pairs;
  for (const auto &c : cookies)
    if (c) pairs.append(c->name() + QLatin1Char('=') + c->value());
  if (pairs.isEmpty()) return {};
  return {{QStringLiteral("Cookie"), pairs.join(QStringLiteral("; "))}};
}

std::optional<NSDate> NSHTTPCookie::expiresDate() const {
  if (m_cookie.isSessionCookie()) return std::nullopt;
  return NSDate::fromQDateTime(m_cookie.expirationDate());
}

QVariantMap NSHTTPCookie::properties() const {
  QVariantMap p{{NSHTTPCookieName, name()},
                {NSHTTPCookieValue, value()},
                {NSHTTPCookieDomain, domain()},
                {NSHTTPCookiePath, path()}};
  if (isSecure()) p.insert(NSHTTPCookieSecure, QStringLiteral("TRUE"));
  if (auto e = expiresDate()) p.insert(NSHTTPCookieExpires, QVariant::fromValue(*e));
  return p;
}

bool NSHTTPCookie::matchesURL(const NSURL &nsurl) const {
  const QUrl url = nsurl.toQUrl();
  const QString host = url.host().toLower();
  QString domain = m_cookie.domain().toLower();
  if (domain.startsWith(QLatin1Char('.'))) {
    domain = domain.mid(1);
    if (host != domain && !host.endsWith(QLatin1Char('.') + domain)) return false;
  } else if (host != domain) {
    return false;
  }
  const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
  const QString cookiePath = m_cookie.path().isEmpty() ? QStringLiteral("/") : m_cookie.path();
  if (!path.startsWith(cookiePath)) return false;
  if (path.size() > cookiePath.size() && !cookiePath.endsWith(QLatin1Char('/')) &&
      path.at(cookiePath.size()) != QLatin1Char('/'))
    return false;
  return !m_cookie.isSecure() || url.scheme() == QLatin1String("https");
}

bool NSHTTPCookie::isExpiredAt(const NSDate &date) const {
  return !m_cookie.isSessionCookie() && NSDate::fromQDateTime(m_cookie.expirationDate()) <= date;
}

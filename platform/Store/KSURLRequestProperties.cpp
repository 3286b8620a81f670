#include "Store/KSURLRequestProperties.h"

#include "Store/KSCredentialScope.h"

#include <QUrl>

KSURLRequestProperties::KSURLRequestProperties(const NSURL &url) : m_request(url) {}

KSURLRequestProperties::KSURLRequestProperties(const NSURLRequest &request) : m_request(request) {}

QString KSURLRequestProperties::redactedURLString(const NSURL &nsurl) {
  if (nsurl.isNil()) return QStringLiteral("(null)");
  const QUrl q = nsurl.toQUrl();
  QString url = q.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
  if (q.hasQuery()) url += QStringLiteral("?<redacted>");
  return url;
}

QString KSURLRequestProperties::description() const {
  const QString url = redactedURLString(m_request.URL());
  QStringList headers;
  for (const auto &[name, value] : m_request.allHTTPHeaderFields())
    headers.append(name + QStringLiteral(": ") +
                   (KSCredentialScope::isCredentialField(name) ? QStringLiteral("<redacted>") : value));
  return QStringLiteral("<KSURLRequestProperties %1 %2 store=%3 headers={%4} body=%5 bytes>")
      .arg(m_request.HTTPMethod(), url, m_storeRequest ? QStringLiteral("YES") : QStringLiteral("NO"),
           headers.join(QStringLiteral("; ")))
      .arg(m_request.HTTPBody().size());
}

#include "NSURLResponse.h"

#include <QFileInfo>

namespace {

QString headerValue(const QList<QPair<QByteArray, QByteArray>> &headers, const QString &field) {
  QString joined;
  bool found = false;
  for (const auto &[name, value] : headers) {
    if (QString::fromLatin1(name).compare(field, Qt::CaseInsensitive) != 0) continue;
    if (found) joined += QStringLiteral(", ");
    joined += QString::fromLatin1(value);
    found = true;
  }
  return found ? joined : QString();
}

// "text/html; charset=UTF-8" -> ("text/html", "utf-8").
QPair<QString, QString> splitContentType(const QString &contentType) {
  const QStringList parts = contentType.split(QLatin1Char(';'));
  QString charset;
  for (int i = 1; i < parts.size(); ++i) {
    const QString p = parts[i].trimmed();
    if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
      charset = p.mid(8).trimmed();
      if (charset.size() >= 2 && charset.startsWith(QLatin1Char('"')) && charset.endsWith(QLatin1Char('"')))
        charset = charset.mid(1, charset.size() - 2);
    }
  }
  return {parts.value(0).trimmed().toLower(), charset.toLower()};
}

long long lengthOf(const QList<QPair<QByteArray, QByteArray>> &headers) {
  bool ok = false;
  const long long n = headerValue(headers, QStringLiteral("Content-Length")).toLongLong(&ok);
  return ok && n >= 0 ? n : NSURLResponseUnknownLength;
}

} // namespace

NSURLResponse::NSURLResponse(const NSURL &url, const QString &mimeType, long long expectedContentLength,
                             const QString &textEncodingName)
    : m_url(url), m_mimeType(mimeType), m_expectedLength(expectedContentLength), m_encoding(textEncodingName) {}

QString NSURLResponse::suggestedFilename() const { return QFileInfo(m_url.path()).fileName(); }

NSHTTPURLResponse::NSHTTPURLResponse(const NSURL &url, NSInteger statusCode,
                                     const QList<QPair<QByteArray, QByteArray>> &headerFields)
    : NSURLResponse(url, splitContentType(headerValue(headerFields, QStringLiteral("Content-Type"))).first,
                    lengthOf(headerFields),
                    splitContentType(headerValue(headerFields, QStringLiteral("Content-Type"))).second),
      m_status(statusCode), m_headers(headerFields) {}

QVariantMap NSHTTPURLResponse::allHeaderFields() const {
  QVariantMap fields;
  for (const auto &[name, value] : m_headers) {
    const QString key = QString::fromLatin1(name);
    fields.insert(key, headerValue(m_headers, key));
  }
  return fields;
}

QString NSHTTPURLResponse::valueForHTTPHeaderField(const QString &field) const { return headerValue(m_headers, field); }

QString NSHTTPURLResponse::localizedStringForStatusCode(NSInteger statusCode) {
  switch (statusCode / 100) {
  case 1: return QStringLiteral("informational");
  case 2: return statusCode == 204 ? QStringLiteral("no data") : QStringLiteral("no error");
  case 3: return QStringLiteral("redirected");
  case 4:
    if (statusCode == 401) return QStringLiteral("unauthorized");
    if (statusCode == 403) return QStringLiteral("forbidden");
    if (statusCode == 404) return QStringLiteral("not found");
    return QStringLiteral("client error");
  case 5: return QStringLiteral("server error");
  default: return QStringLiteral("unknown");
  }
}

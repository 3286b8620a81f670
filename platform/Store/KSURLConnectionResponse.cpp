#include "Store/KSURLConnectionResponse.h"

namespace {
const QString kSetCookie = QStringLiteral("Set-Cookie");
}

KSURLConnectionResponse::KSURLConnectionResponse(const NSURL &url, qint64 statusCode,
                                                 QList<QPair<QByteArray, QByteArray>> headerFields, QByteArray body)
    : m_url(url), m_status(statusCode), m_raw(std::move(headerFields)), m_body(std::move(body)) {
  for (const auto &[rawName, rawValue] : m_raw) {
    QString name = QString::fromLatin1(rawName);
    const QString value = QString::fromLatin1(rawValue);
    const bool cookie = name.compare(kSetCookie, Qt::CaseInsensitive) == 0;
    if (cookie) name = kSetCookie;
    QString key = name;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
      if (it.key().compare(name, Qt::CaseInsensitive) == 0) key = it.key();
    if (!m_fields.contains(key))
      m_fields.insert(key, value);
    else
      m_fields[key] = m_fields[key].toString() + (cookie ? QStringLiteral("\n") : QStringLiteral(", ")) + value;
  }
}

QString KSURLConnectionResponse::valueForHeaderField(const QString &field) const {
  for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
    if (it.key().compare(field, Qt::CaseInsensitive) == 0) return it.value().toString();
  return {};
}

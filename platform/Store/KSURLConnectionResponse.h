#pragma once
// A store request's answer: status, header fields and body. Header fields are read
// case-insensitively; several Set-Cookie fields are kept one per line under the exact key
// "Set-Cookie".

#include "Foundation/NSURL.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QVariantMap>

#include <memory>

class KSURLConnectionResponse {
public:
  KSURLConnectionResponse(const NSURL &url, qint64 statusCode, QList<QPair<QByteArray, QByteArray>> headerFields,
                          QByteArray body);

  const NSURL &URL() const { return m_url; }
  qint64 statusCode() const { return m_status; }
  const QByteArray &bodyData() const { return m_body; }
  // Field name to value: repeated fields joined with ", ", Set-Cookie fields with "\n".
  const QVariantMap &allHeaderFields() const { return m_fields; }
  QString valueForHeaderField(const QString &field) const; // null when absent
  const QList<QPair<QByteArray, QByteArray>> &rawHeaderFields() const { return m_raw; }

private:
  NSURL m_url;
  qint64 m_status;
  QList<QPair<QByteArray, QByteArray>> m_raw;
  QByteArray m_body;
  QVariantMap m_fields;
};

using KSURLConnectionResponsePtr = std::shared_ptr<const KSURLConnectionResponse>;

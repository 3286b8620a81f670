#include "NSURLRequest.h"

#include <QIODevice>

NSURLRequest::NSURLRequest(const NSURL &url, NSURLRequestCachePolicy cachePolicy, NSTimeInterval timeoutInterval)
    : m_url(url), m_timeout(timeoutInterval), m_cachePolicy(cachePolicy) {}

QString NSURLRequest::valueForHTTPHeaderField(const QString &field) const {
  for (const auto &[name, value] : m_headers)
    if (name.compare(field, Qt::CaseInsensitive) == 0) return value;
  return {};
}

void NSMutableURLRequest::setHTTPMethod(const QString &method) {
  m_method = method.isEmpty() ? QStringLiteral("GET") : method.toUpper();
}

void NSMutableURLRequest::setValueForHTTPHeaderField(const QString &value, const QString &field) {
  for (auto it = m_headers.begin(); it != m_headers.end(); ++it) {
    if (it->first.compare(field, Qt::CaseInsensitive) != 0) continue;
    if (value.isNull())
      m_headers.erase(it);
    else
      it->second = value;
    return;
  }
  if (!value.isNull()) m_headers.append({field, value});
}

void NSMutableURLRequest::addValueForHTTPHeaderField(const QString &value, const QString &field) {
  const QString current = valueForHTTPHeaderField(field);
  setValueForHTTPHeaderField(current.isNull() ? value : current + QStringLiteral(",") + value, field);
}

void NSMutableURLRequest::setAllHTTPHeaderFields(const QList<QPair<QString, QString>> &fields) {
  m_headers.clear();
  for (const auto &[name, value] : fields)
    setValueForHTTPHeaderField(value, name);
}

void NSMutableURLRequest::setHTTPBody(const QByteArray &body) {
  m_body = body;
  m_bodyStream.reset();
}

void NSMutableURLRequest::setHTTPBodyStream(std::shared_ptr<QIODevice> stream) {
  m_bodyStream = std::move(stream);
  m_body.clear();
}

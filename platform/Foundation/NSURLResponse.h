#pragma once
// What a server answered, before the body: URL, MIME type, expected length and, for HTTP, the
// status and header fields (read case-insensitively).

#include "NSObjCRuntime.h"

#include "NSURL.h"
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <memory>

class NSURLResponse;
class NSHTTPURLResponse;
using NSURLResponsePtr = std::shared_ptr<NSURLResponse>;
using NSHTTPURLResponsePtr = std::shared_ptr<NSHTTPURLResponse>;

// An unknown expected length.
inline constexpr long long NSURLResponseUnknownLength = -1;

class NSURLResponse {
public:
  NSURLResponse(const NSURL &url, const QString &mimeType, long long expectedContentLength,
                const QString &textEncodingName);
  virtual ~NSURLResponse() = default;

  const NSURL &URL() const { return m_url; }
  // Without parameters, lower-cased ("text/html").
  const QString &MIMEType() const { return m_mimeType; }
  long long expectedContentLength() const { return m_expectedLength; }
  const QString &textEncodingName() const { return m_encoding; }
  // The last path component of the URL (empty when it has none).
  QString suggestedFilename() const;

private:
  NSURL m_url;
  QString m_mimeType;
  long long m_expectedLength;
  QString m_encoding;
};

class NSHTTPURLResponse : public NSURLResponse {
public:
  NSHTTPURLResponse(const NSURL &url, NSInteger statusCode, const QList<QPair<QByteArray, QByteArray>> &headerFields);

  NSInteger statusCode() const { return m_status; }
  // Field name to value; repeated fields are joined with ", ".
  QVariantMap allHeaderFields() const;
  QString valueForHTTPHeaderField(const QString &field) const; // null when absent
  const QList<QPair<QByteArray, QByteArray>> &rawHeaderFields() const { return m_headers; }
  static QString localizedStringForStatusCode(NSInteger statusCode);

private:
  NSInteger m_status;
  QList<QPair<QByteArray, QByteArray>> m_headers;
};

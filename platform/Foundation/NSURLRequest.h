#pragma once
// A URL load request: URL, method, header fields, body (bytes or a stream), time-out and cache
// policy. NSMutableURLRequest adds the setters. Values: copies are independent (a body stream is
// shared, as it is one source of bytes).

#include "NSObjCRuntime.h"

#include "NSURL.h"
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class QIODevice;

enum NSURLRequestCachePolicy : NSUInteger {
  NSURLRequestUseProtocolCachePolicy = 0,
  NSURLRequestReloadIgnoringLocalCacheData = 1,
  NSURLRequestReturnCacheDataElseLoad = 2,
  NSURLRequestReturnCacheDataDontLoad = 3,
};

class NSURLRequest {
public:
  NSURLRequest() = default;
  explicit NSURLRequest(const NSURL &url, NSURLRequestCachePolicy cachePolicy = NSURLRequestUseProtocolCachePolicy,
                        NSTimeInterval timeoutInterval = 60.0);
  static NSURLRequest requestWithURL(const NSURL &url) { return NSURLRequest(url); }

  const NSURL &URL() const { return m_url; }
  const QString &HTTPMethod() const { return m_method; }
  // Fields in the order set; names compare case-insensitively.
  const QList<QPair<QString, QString>> &allHTTPHeaderFields() const { return m_headers; }
  QString valueForHTTPHeaderField(const QString &field) const; // null when absent
  const QByteArray &HTTPBody() const { return m_body; }
  const std::shared_ptr<QIODevice> &HTTPBodyStream() const { return m_bodyStream; }
  NSTimeInterval timeoutInterval() const { return m_timeout; }
  NSURLRequestCachePolicy cachePolicy() const { return m_cachePolicy; }
  bool HTTPShouldHandleCookies() const { return m_handleCookies; }

protected:
  NSURL m_url;
  QString m_method = QStringLiteral("GET");
  QList<QPair<QString, QString>> m_headers;
  QByteArray m_body;
  std::shared_ptr<QIODevice> m_bodyStream;
  NSTimeInterval m_timeout = 60.0;
  NSURLRequestCachePolicy m_cachePolicy = NSURLRequestUseProtocolCachePolicy;
  bool m_handleCookies = true;
};

class NSMutableURLRequest : public NSURLRequest {
public:
  NSMutableURLRequest() = default;
  explicit NSMutableURLRequest(const NSURL &url,
                               NSURLRequestCachePolicy cachePolicy = NSURLRequestUseProtocolCachePolicy,
                               NSTimeInterval timeoutInterval = 60.0)
      : NSURLRequest(url, cachePolicy, timeoutInterval) {}
  explicit NSMutableURLRequest(const NSURLRequest &request) : NSURLRequest(request) {}
  static NSMutableURLRequest requestWithURL(const NSURL &url) { return NSMutableURLRequest(url); }

  void setURL(const NSURL &url) { m_url = url; }
  // Upper-cased; an empty method means "GET".
  void setHTTPMethod(const QString &method);
  // Replaces the field's value; a null value removes the field.
  void setValueForHTTPHeaderField(const QString &value, const QString &field);
  // Appends to the field's value, comma-separated.
  void addValueForHTTPHeaderField(const QString &value, const QString &field);
  void setAllHTTPHeaderFields(const QList<QPair<QString, QString>> &fields);
  // A body and a body stream exclude each other: setting one clears the other.
  void setHTTPBody(const QByteArray &body);
  void setHTTPBodyStream(std::shared_ptr<QIODevice> stream);
  void setTimeoutInterval(NSTimeInterval seconds) { m_timeout = seconds; }
  void setCachePolicy(NSURLRequestCachePolicy policy) { m_cachePolicy = policy; }
  void setHTTPShouldHandleCookies(bool handle) { m_handleCookies = handle; }
};

#pragma once
// What a store request sends: URL, method, body, header fields, user-agent components, time-out,
// retry count, cache policy, client identifier, and whether it is a store request (which carries
// the active account's identity inside the credential scope). Values: copies are independent.

#include "Foundation/NSURLRequest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class KSURLRequestProperties {
public:
  explicit KSURLRequestProperties(const NSURL &url);
  // initWithURLRequest:
  explicit KSURLRequestProperties(const NSURLRequest &request);
  virtual ~KSURLRequestProperties() = default;

  NSURL URL() const { return m_request.URL(); }
  QString HTTPMethod() const { return m_request.HTTPMethod(); }
  QByteArray HTTPBody() const { return m_request.HTTPBody(); }
  const QList<QPair<QString, QString>> &HTTPHeaders() const { return m_request.allHTTPHeaderFields(); }
  QString valueForHTTPHeaderField(const QString &field) const { return m_request.valueForHTTPHeaderField(field); }
  const QStringList &userAgentComponents() const { return m_userAgent; }
  NSTimeInterval timeoutInterval() const { return m_request.timeoutInterval(); }
  NSInteger allowedRetryCount() const { return m_retries; }
  NSURLRequestCachePolicy cachePolicy() const { return m_request.cachePolicy(); }
  const QString &clientIdentifier() const { return m_clientIdentifier; }
  bool isCorvaneStoreRequest() const { return m_storeRequest; }

  // The request as the caller set it: no identity, cookies of the jar or user agent added.
  NSURLRequest URLRequest() const { return m_request; }
  // For the log: method, the URL without its query, header names (credential values hidden) and
  // the body's size, never its bytes.
  QString description() const;
  // The URL without its query, fragment or user part ("(null)" for none), for the log.
  static QString redactedURLString(const NSURL &url);

protected:
  NSMutableURLRequest m_request;
  QStringList m_userAgent;
  QString m_clientIdentifier;
  NSInteger m_retries = 0;
  bool m_storeRequest = false;
};

class KSMutableURLRequestProperties : public KSURLRequestProperties {
public:
  using KSURLRequestProperties::KSURLRequestProperties;

  void setURL(const NSURL &url) { m_request.setURL(url); }
  void setHTTPMethod(const QString &method) { m_request.setHTTPMethod(method); }
  void setHTTPBody(const QByteArray &body) { m_request.setHTTPBody(body); }
  void setValueForHTTPHeaderField(const QString &value, const QString &field) {
    m_request.setValueForHTTPHeaderField(value, field);
  }
  void setHTTPHeaders(const QList<QPair<QString, QString>> &fields) { m_request.setAllHTTPHeaderFields(fields); }
  void setUserAgentComponents(const QStringList &components) { m_userAgent = components; }
  void setTimeoutInterval(NSTimeInterval seconds) { m_request.setTimeoutInterval(seconds); }
  // Further attempts after a failure of the transport (never after an answer).
  void setAllowedRetryCount(NSInteger count) { m_retries = count < 0 ? 0 : count; }
  // Answers are never cached here, so every policy asks the server (a 304 only comes from it).
  void setCachePolicy(NSURLRequestCachePolicy policy) { m_request.setCachePolicy(policy); }
  void setClientIdentifier(const QString &identifier) { m_clientIdentifier = identifier; }
  void setCorvaneStoreRequest(bool storeRequest) { m_storeRequest = storeRequest; }
};

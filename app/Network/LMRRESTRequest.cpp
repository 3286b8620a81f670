#include "Network/LMRRESTRequest.h"

#include "Device/Reachability.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "Network/LMRConcurrentModificationError.h"
#include "Network/LMRNetworkHelper.h"
#include "Network/LMRNoConnectionError.h"
#include "Network/Reachability+EDAdditions.h"

namespace {
constexpr double kDefaultTimeout = 30;
constexpr double kWritingTimeout = 60;

NSErrorPtr invalidRequestError() {
  return NSError::errorWithDomain(kLMRErrorDomain, -1,
                                  {{NSLocalizedDescriptionKey, QStringLiteral("Invalid request")}});
}

// The session's cookie header fields.
QVariantMap sessionAuthHeaders() { return {}; }

// The version the client holds of the course (the session's current course without an id).
QString courseVersion(const QString &courseID) {
  (void)courseID;
  return {};
}

void setHeaders(KSMutableURLRequestProperties &properties, const QVariantMap &headers) {
  for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
    properties.setValueForHTTPHeaderField(it.value().toString(), it.key());
}
} // namespace

LMRRESTRequest::LMRRESTRequest(const KSURLRequestProperties &properties) : KSURLConnectionRequest(properties) {}

LMRRESTRequest::~LMRRESTRequest() = default;

LMRRESTRequestPtr LMRRESTRequest::requestForVerb(const QString &verb, const NSURL &url) {
  return requestForVerb(verb, url, LMRRESTDialogSuppressAll);
}

LMRRESTRequestPtr LMRRESTRequest::requestForVerb(const QString &verb, const NSURL &url, quint32 options) {
  return requestForVerb(verb, QByteArray(), url, options);
}

LMRRESTRequestPtr LMRRESTRequest::requestForVerb(const QString &verb, const QByteArray &data, const NSURL &url,
                                                 quint32 options) {
  return requestForVerb(verb, data, url, {}, options);
}

LMRRESTRequestPtr LMRRESTRequest::requestForVerb(const QString &verb, const QByteArray &data, const NSURL &url,
                                                 const QVariantMap &extraHeaders, quint32 options) {
  return requestForVerb(verb, data, url, extraHeaders, options, -1);
}

LMRRESTRequestPtr LMRRESTRequest::requestForVerb(const QString &verb, const QByteArray &data, const NSURL &url,
                                                 const QVariantMap &extraHeaders, quint32 options, double timeout) {
  return requestForVerb(verb, data, url, extraHeaders, options, QString(), timeout);
}

LMRRESTRequestPtr LMRRESTRequest::requestForVerb(const QString &verb, const QByteArray &data, const NSURL &url,
                                                 const QVariantMap &extraHeaders, quint32 options,
                                                 const QString &courseID, double timeout) {
  const QString method = verb.trimmed().toUpper();
  KSMutableURLRequestProperties properties(url);
  properties.setCorvaneStoreRequest(true);
  auto bundle = NSBundle::mainBundle();
  properties.setUserAgentComponents({QStringLiteral("%1/%2").arg(
      bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString(),
      bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString())});
  properties.setHTTPMethod(method);
  if (!data.isNull()) properties.setHTTPBody(data);
  properties.setValueForHTTPHeaderField(QString::number(data.size()), QStringLiteral("Content-Length"));
  properties.setValueForHTTPHeaderField(QStringLiteral("application/json; charset=utf-8"),
                                        QStringLiteral("Content-Type"));
  properties.setValueForHTTPHeaderField(QStringLiteral("application/json"), QStringLiteral("Accept"));
  properties.setAllowedRetryCount(0);
  if (timeout < 0)
    timeout = method == QLatin1String("PUT") || method == QLatin1String("POST") ? kWritingTimeout : kDefaultTimeout;
  properties.setTimeoutInterval(timeout);
  setHeaders(properties, sessionAuthHeaders());
  if (const QString version = courseVersion(courseID); !version.isEmpty())
    properties.setValueForHTTPHeaderField(version, QStringLiteral("X-Zelvar-Course-Modified-Since"));
  properties.setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
  setHeaders(properties, extraHeaders);

  auto request = std::make_shared<LMRRESTRequest>(properties);
  request->m_dataForRetry = data;
  request->m_dialogOptions = options;
  request->m_automaticallyReauthenticate = true;
  request->m_invalidUrl = url.path().contains(QLatin1String("(null)"));
  return request;
}

QString LMRRESTRequest::RESTVerb() const { return requestProperties().HTTPMethod().toUpper(); }

std::shared_ptr<LMRRESTRequest> LMRRESTRequest::self() {
  return std::static_pointer_cast<LMRRESTRequest>(shared_from_this());
}

void LMRRESTRequest::startWithConnectionResponseBlock(CompletionBlock completion) { (void)completion; }

void LMRRESTRequest::handleResponse(const KSURLConnectionResponsePtr &response, const NSErrorPtr &error) {
  (void)response, (void)error;
}

void LMRRESTRequest::sendAuthenticationRequest() {}

void LMRRESTRequest::retryRequest() {}

void LMRRESTRequest::deliver(const KSURLConnectionResponsePtr &response) { (void)response; }

void LMRRESTRequest::deliverError(const NSErrorPtr &error) { (void)error; }

QString LMRRESTRequest::description() const {
  return QStringLiteral("<LMRRESTRequest> %1").arg(requestProperties().description());
}

#include "Network/LMRRESTRequest.h"

#include "Device/Reachability.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "Library/EDUtil.h"
#include "Network/LMRConcurrentModificationError.h"
#include "Network/LMRLoginService.h"
#include "Network/LMRNetworkHelper.h"
#include "Network/LMRNoConnectionError.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRStackableJSONCache.h"
#include "Network/Reachability+EDAdditions.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/LMRObjectMapper.h"

namespace {
constexpr double kDefaultTimeout = 30;
constexpr double kWritingTimeout = 60;

NSErrorPtr invalidRequestError() {
  return NSError::errorWithDomain(kLMRErrorDomain, -1,
                                  {{NSLocalizedDescriptionKey, QStringLiteral("Invalid request")}});
}

// The version the client holds of the course (the session's current course without an id).
QString courseVersion(const QString &courseID) {
  const LMRCoursePtr course = courseID.isEmpty()
                                  ? LMRQXSession::currentCourse()
                                  : LMRStackableJSONCache::sharedInstance()->fullCourseForExternalId(courseID);
  return course ? course->versionValue() : QString();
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
  setHeaders(properties, LMRQXSession::authHeaders());
  if (const QString version = courseVersion(courseID); !version.isEmpty())
    properties.setValueForHTTPHeaderField(version, QStringLiteral("X-Zelvar-Course-Modified-Since"));
  properties.setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
  setHeaders(properties, extraHeaders);

  auto request = std::make_shared<LMRRESTRequest>(properties);
  request->m_dataForRetry = data;
  request->m_dialogOptions = options;
  request->m_automaticallyReauthenticate = true;
  // Made from a missing value, in the path or anywhere else.
  request->m_invalidUrl =
      url.path().contains(QLatin1String("(null)")) || url.absoluteString().contains(QLatin1String("(null)"));
  return request;
}

LMRRESTRequestPtr LMRRESTRequest::requestForVerbBodyObject(const QString &verb, const LMRModelObjectPtr &bodyObject,
                                                           const NSURL &url, quint32 options) {
  return requestForVerbBodyObject(verb, bodyObject, url, {}, options);
}

LMRRESTRequestPtr LMRRESTRequest::requestForVerbBodyObject(const QString &verb, const LMRModelObjectPtr &bodyObject,
                                                           const NSURL &url, const QVariantMap &extraHeaders,
                                                           quint32 options) {
  return requestForVerbBodyObject(verb, bodyObject, url, extraHeaders, true, options);
}

LMRRESTRequestPtr LMRRESTRequest::requestForVerbBodyObject(const QString &verb, const LMRModelObjectPtr &bodyObject,
                                                           const NSURL &url, const QVariantMap &extraHeaders,
                                                           bool escapeStrings, quint32 options) {
  return requestForVerbBodyObject(verb, bodyObject, url, extraHeaders, escapeStrings, options, -1);
}

LMRRESTRequestPtr LMRRESTRequest::requestForVerbBodyObject(const QString &verb, const LMRModelObjectPtr &bodyObject,
                                                           const NSURL &url, const QVariantMap &extraHeaders,
                                                           bool escapeStrings, quint32 options, double timeout) {
  if (!bodyObject) return requestForVerb(verb, url, options);
  const auto &mapper = LMRQXSession::sharedInstance()->objectMapper();
  const QString json =
      escapeStrings ? mapper->JSONEscapedStringFromObject(bodyObject) : mapper->JSONStringFromObject(bodyObject);
  return requestForVerb(verb, json.toUtf8(), url, extraHeaders, options, timeout);
}

QString LMRRESTRequest::RESTVerb() const { return requestProperties().HTTPMethod().toUpper(); }

std::shared_ptr<LMRRESTRequest> LMRRESTRequest::self() {
  return std::static_pointer_cast<LMRRESTRequest>(shared_from_this());
}

void LMRRESTRequest::startWithConnectionResponseBlock(CompletionBlock completion) {
  if (auto reachability = ED::sharedReachability(); reachability && reachability->currentReachabilityStatus() == 0) {
    auto error = std::make_shared<LMRNoConnectionError>(!(m_dialogOptions & LMRRESTDialogSuppressOfflineAlert));
    dispatch_async(dispatch_get_main_queue(), [error, completion = std::move(completion)] {
      if (!completion) return;
      if (!error->isErrorPresentedToUser()) {
        completion(nullptr, error);
        return;
      }
      ED::alertViewWithSelectedIndexHandler(NSLocalizedString(QStringLiteral("No Internet Connection")),
                                            NSLocalizedString(QStringLiteral("REACHABILITY_ERROR_BODY")),
                                            NSLocalizedString(QStringLiteral("OK")),
                                            [error, completion](NSInteger) { completion(nullptr, error); })
          ->show();
    });
    return;
  }
  m_responseBlockForRetry = std::move(completion);

  // A URL made from a missing value: no login and no resend would mend it.
  if (m_invalidUrl) {
    deliverError(invalidRequestError());
    return;
  }
  const std::weak_ptr<LMRRESTRequest> weak = self();
  const bool started =
      KSURLConnectionRequest::startWithConnectionResponseBlock([weak](const auto &response, const auto &error) {
        // The base keeps the request alive while it runs.
        if (auto request = weak.lock()) request->handleResponse(response, error);
      });
  // A URL the store connection cannot send (no http(s) URL with a host) would otherwise never answer.
  if (!started) deliverError(invalidRequestError());
}

void LMRRESTRequest::handleResponse(const KSURLConnectionResponsePtr &response, const NSErrorPtr &error) {
  if (response && response->statusCode() == 412) {
    auto conflict =
        std::make_shared<LMRConcurrentModificationError>(!(m_dialogOptions & LMRRESTDialogSuppressConflictAlert));
    conflict->populateFromBodyContent(response->bodyData());
    if (!conflict->isErrorPresentedToUser()) {
      deliverError(conflict);
      return;
    }
    auto completion = std::exchange(m_responseBlockForRetry, nullptr);
    dispatch_async(dispatch_get_main_queue(), [conflict, completion = std::move(completion)] {
      QString message;
      if (!conflict->teacherFirstName().isEmpty() || !conflict->teacherLastName().isEmpty()) {
        const QString name = EDUtil::localizedDisplayNameWithFirstName(conflict->teacherFirstName(),
                                                                       conflict->teacherLastName(), QString());
        message = NSLocalizedString(QStringLiteral("CONCURRENT_MODIFICATION_TEACHER_MODIFIED_ERROR_MESSAGE"))
                      .replace(QLatin1String("%@"), name);
      } else {
        message = NSLocalizedString(QStringLiteral("CONCURRENT_MODIFICATION_UNKNOWN_TEACHER_MODIFIED_ERROR_MESSAGE"));
      }
      ED::alertViewWithSelectedIndexHandler(NSLocalizedString(QStringLiteral("CONCURRENT_MODIFICATION_ERROR_TITLE")),
                                            message, NSLocalizedString(QStringLiteral("OK")), nullptr)
          ->show();
      // The caller hears of it while the alert is up; an alert nobody dismisses keeps nothing waiting.
      if (completion) completion(nullptr, conflict);
    });
    return;
  }

  if (error) {
    if (error->userInfo().value(KSErrorHTTPStatusCodeKey).toInt() == 403 && m_automaticallyReauthenticate) {
      sendAuthenticationRequest();
      return;
    }
    // On the main queue like every other outcome: callers touch the session and views from it.
    auto completion = std::exchange(m_responseBlockForRetry, nullptr);
    if (completion)
      dispatch_async(dispatch_get_main_queue(),
                     [response, error, completion = std::move(completion)] { completion(response, error); });
    return;
  }

  if (response && response->statusCode() == 403) {
    const QString text = LMRNetworkHelper::errorStringFromURLResponseData(response->bodyData());
    const bool answerOfItsOwn =
        text.toLower() == QLatin1String("course tranfer offer exists") || text == QLatin1String("OUT_OF_UPLOAD_SPACE");
    if (!answerOfItsOwn && m_automaticallyReauthenticate) {
      sendAuthenticationRequest();
      return;
    }
  }
  deliver(response);
}

void LMRRESTRequest::sendAuthenticationRequest() {
  // The login outlives nothing: the request stays alive until it has answered.
  auto request = self();
  LMRLoginService::sharedInstance()->loginUsingStoredAuthToken(false, [request](NSUInteger state) {
    if (state == LMRLoginStateLoggedIn) {
      request->retryRequest();
      return;
    }
    LMRLoginService::sharedInstance()->handleLoginState(state, [request](bool loggedIn) {
      if (loggedIn) {
        request->retryRequest();
        return;
      }
      if (auto completion = std::exchange(request->m_responseBlockForRetry, nullptr))
        completion(nullptr, NSError::errorWithDomain(kLMRErrorDomain, -1000,
                                                     {{NSLocalizedDescriptionKey, QStringLiteral("Unable to login")},
                                                      {KSErrorHTTPStatusCodeKey, 403}}));
    });
  });
}

void LMRRESTRequest::retryRequest() {
  KSMutableURLRequestProperties properties(requestProperties().URLRequest());
  setHeaders(properties, LMRQXSession::authHeaders());
  if (!m_dataForRetry.isNull()) {
    properties.setHTTPBody(m_dataForRetry);
    properties.setValueForHTTPHeaderField(QString::number(m_dataForRetry.size()), QStringLiteral("Content-Length"));
  }
  auto child = std::make_shared<LMRRESTRequest>(properties);
  child->m_automaticallyReauthenticate = false;
  child->m_dialogOptions = 0;
  child->m_invalidUrl = false;
  m_childRequest = child;
  child->startWithConnectionResponseBlock(std::exchange(m_responseBlockForRetry, nullptr));
}

void LMRRESTRequest::deliver(const KSURLConnectionResponsePtr &response) {
  auto completion = std::exchange(m_responseBlockForRetry, nullptr);
  if (!completion) return;
  dispatch_async(dispatch_get_main_queue(),
                 [response, completion = std::move(completion)] { completion(response, nullptr); });
}

void LMRRESTRequest::deliverError(const NSErrorPtr &error) {
  auto completion = std::exchange(m_responseBlockForRetry, nullptr);
  if (!completion) return;
  dispatch_async(dispatch_get_main_queue(),
                 [error, completion = std::move(completion)] { completion(nullptr, error); });
}

QString LMRRESTRequest::description() const {
  // The properties' own description leaves out cookie values, credentials and the body.
  return QStringLiteral("<LMRRESTRequest: %1 invalidUrl %2 reauthenticate %3 options %4>")
      .arg(requestProperties().description())
      .arg(m_invalidUrl)
      .arg(m_automaticallyReauthenticate)
      .arg(m_dialogOptions);
}

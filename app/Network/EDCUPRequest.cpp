#include "Network/EDCUPRequest.h"

#include "Device/Reachability.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSHTTPCookie.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLog.h"
#include "Foundation/dispatch.h"
#include "Network/LMRQXSession.h"
#include "Network/Reachability+EDAdditions.h"
#include "Store/KSAccountStore.h"
#include "Store/KSVCookieStorage.h"

#include <mutex>

namespace {
std::mutex g_hooks;
std::function<void()> g_unsupportedPresenter;

bool isSuccess(qint64 status) { return status >= 200 && status <= 299; }
} // namespace

void EDCUPRequest::setUnsupportedClientVersionPresenter(std::function<void()> presenter) {
  std::lock_guard lock(g_hooks);
  g_unsupportedPresenter = std::move(presenter);
}

EDCUPRequest::~EDCUPRequest() {
  if (m_connection) {
    m_connection->setDelegate({});
    m_connection->cancel();
  }
  if (m_authRequest) {
    m_authRequest->setDelegate({});
    m_authRequest->cancel();
  }
}

NSErrorPtr EDCUPRequest::error(EDCUPRequestError code) {
  return NSError::errorWithDomain(kEDCUPRequestErrorDomain, code);
}

bool EDCUPRequest::send() {
  if (m_connection) m_connection->setDelegate({});
  m_connection.reset();
  m_status = 0;
  m_data.reset();
  if (m_authRequest) m_authRequest->setDelegate({});

  if (m_url.isNil() || m_method.isEmpty()) return false;
  if (auto reachability = ED::sharedReachability(); reachability && reachability->currentReachabilityStatus() == 0)
    return false;

  KSMutableURLRequestProperties properties(m_url);
  properties.setCorvaneStoreRequest(true);
  auto bundle = NSBundle::mainBundle();
  properties.setUserAgentComponents({QStringLiteral("%1/%2").arg(
      bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString(),
      bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString())});
  properties.setHTTPMethod(m_method);
  if (!m_body.isNull()) {
    const QByteArray bytes = m_body.toUtf8();
    properties.setHTTPBody(bytes);
    properties.setValueForHTTPHeaderField(QString::number(bytes.size()), QStringLiteral("Content-Length"));
  }
  if (!m_contentType.isNull()) properties.setValueForHTTPHeaderField(m_contentType, QStringLiteral("Content-Type"));

  // The login answer sets a fresh session cookie.
  if (m_teacher)
    KSVCookieStorage::sharedStorage().removeCookiesWithProperties({{NSHTTPCookieName, QStringLiteral("qxauth")}});

  m_connection = std::make_shared<KSURLConnectionRequest>(properties);
  m_connection->setDelegate(std::static_pointer_cast<KSURLConnectionRequestDelegate>(shared_from_this()));
  return m_connection->start();
}

void EDCUPRequest::didReceiveResponse(const KSURLConnectionRequestPtr &connection,
                                      const KSURLConnectionResponsePtr &response) {
  if (connection != m_connection) return;
  m_status = qint32(response->statusCode());
  if (isSuccess(m_status)) m_data = response->bodyData();
  if (auto delegate = m_delegate.lock()) delegate->didReceiveResponse(connection, response);
}

void EDCUPRequest::requestDidFinish(const KSURLConnectionRequestPtr &connection) {
  if (connection != m_connection) return;
  answered();
}

void EDCUPRequest::answered() {
  bool signInNeeded = false;
  if (m_data && m_status == 202) {
    NSErrorPtr parseError;
    const QVariant json = NSJSONSerialization::JSONObjectWithData(*m_data, NSJSONReadingAllowFragments, &parseError);
    const QVariant type =
        json.typeId() == QMetaType::QVariantMap ? json.toMap().value(QStringLiteral("type")) : QVariant();
    if (type.typeId() == QMetaType::QString) {
      if (type.toString() == QLatin1String("NOT_AUTHORIZED")) {
        signInNeeded = true;
      } else if (type.toString() == QLatin1String("UNSUPPORTED_CLIENT_VERSION")) {
        dispatch_async(dispatch_get_main_queue(), [] {
          std::function<void()> presenter;
          {
            std::lock_guard lock(g_hooks);
            presenter = g_unsupportedPresenter;
          }
          if (presenter) {
            presenter();
            return;
          }
          static std::once_flag told;
          std::call_once(told, [] { NSLogString("EDCUPRequest: the server no longer supports this client version"); });
        });
      }
    }
  } else if (!m_data) {
    signInNeeded = m_status == 403 && m_teacher;
  }

  if (signInNeeded && m_processAuth) {
    sendAuthenticationRequest();
    m_processAuth = false;
  } else if (signInNeeded) {
    deliver(m_data, error(EDCUPRequestErrorNotAuthorized));
  } else if (m_data && isSuccess(m_status)) {
    deliver(m_data, nullptr);
  } else {
    deliver(m_data, error(EDCUPRequestErrorFailed));
  }
}

void EDCUPRequest::didFailWithError(const KSURLConnectionRequestPtr &connection, const NSErrorPtr &failure) {
  if (connection != m_connection) return;
  // The store connection reports answers of 400 and above as errors with their status: they take
  // the path of an answer without body (a teacher's 403 asks for sign-in, the rest fail).
  const QVariant status = failure->userInfo().value(KSErrorHTTPStatusCodeKey);
  if (failure->domain() == KSErrorDomain && status.isValid()) {
    m_status = status.toInt();
    m_data.reset();
    answered();
    return;
  }
  deliver(std::nullopt, failure);
}

void EDCUPRequest::sendAuthenticationRequest() {
  KSAuthenticationContextPtr context;
  if (auto account = KSAccountStore::defaultStore()->activeAccount()) {
    auto mutableContext = std::make_shared<KSMutableAuthenticationContext>(account);
    if (m_alwaysPrompt) mutableContext->setPromptStyle(1);
    if (m_teacher) LMRQXSession::sharedInstance()->setPresentedLoginForTeacher(true);
    context = mutableContext;
  } else {
    context = KSAuthenticationContext::contextForSignIn();
  }
  m_authRequest = std::make_shared<KSAuthenticateRequest>(context);
  m_authRequest->setDelegate(std::static_pointer_cast<KSAuthenticateRequestDelegate>(shared_from_this()));
  m_authRequest->start();
}

void EDCUPRequest::didReceiveResponse(const KSAuthenticateRequestPtr &request,
                                      const KSAuthenticateResponsePtr &response) {
  if (request != m_authRequest) return;
  switch (response->authenticateResponseType()) {
  case KSAuthenticateResponseTypeSignedIn:
    if (!send()) deliver(std::nullopt, error(EDCUPRequestErrorFailed));
    break;
  case KSAuthenticateResponseTypeCancelled: deliver(std::nullopt, error(EDCUPRequestErrorSignInCancelled)); break;
  default: deliver(std::nullopt, error(EDCUPRequestErrorSignInFailed)); break;
  }
}

void EDCUPRequest::deliver(const std::optional<QByteArray> &data, const NSErrorPtr &failure) {
  if (auto delegate = m_delegate.lock()) delegate->didFinishWithData(shared_from_this(), data, failure);
}

QString EDCUPRequest::description() const {
  const QString headers = m_connection ? m_connection->requestProperties().description() : QStringLiteral("(none)");
  return QStringLiteral(
             "<EDCUPRequest>\nrequestMethod: %1\nrequestContentType: %2\nrequestURL: %3\nHeader: %4\nBody: %5")
      .arg(m_method, m_contentType.isNull() ? QStringLiteral("(null)") : m_contentType,
           KSURLRequestProperties::redactedURLString(m_url), headers,
           m_body.isNull() ? QStringLiteral("(null)") : QStringLiteral("<%1 bytes>").arg(m_body.toUtf8().size()));
}

#include "Store/KSURLConnectionRequest.h"

#include "Foundation/NSHTTPCookie.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLError.h"
#include "Store/KSAccountStore.h"
#include "Store/KSCredentialScope.h"
#include "Store/KSStoreThread.h"
#include "Store/KSVCookieStorage.h"

#include <atomic>

struct KSURLConnectionRequest::Run final : NSURLConnectionDelegate {
  KSURLConnectionRequestPtr keep; // the request lives until its outcome
  KSCredentialScope scope;
  NSMutableURLRequest base;
  KSAccountPtr account;
  QByteArray token;
  NSURLConnectionPtr connection;
  NSHTTPURLResponsePtr response;
  QByteArray body;
  NSInteger retriesLeft = 0;
  std::shared_ptr<const BodyConsumer> consumer;
  std::atomic<bool> cancelled = false;
  bool done = false;
  bool loggedScope = false;

  bool carriesCredentials() const {
    const auto &p = keep->m_properties;
    return p.isCorvaneStoreRequest() || !p.valueForHTTPHeaderField(QStringLiteral("Cookie")).isNull() ||
           !p.valueForHTTPHeaderField(QStringLiteral("Authorization")).isNull();
  }

  // The request for `next`'s URL: credentials only inside the scope, put back or left off at
  // every hop, since the URL loading drops them when a redirect changes the origin.
  NSURLRequest prepare(const NSURLRequest &next) {
    const auto &p = keep->m_properties;
    NSMutableURLRequest out = KSCredentialScope::withoutCredentials(next);
    out.setHTTPShouldHandleCookies(false); // the store's cookies are its own
    if (scope.mayCarryCredentials(next.URL())) {
      QStringList cookies;
      const QString callerCookie = p.valueForHTTPHeaderField(QStringLiteral("Cookie"));
      if (!callerCookie.isEmpty()) cookies.append(callerCookie);
      for (const auto &[name, value] :
           NSHTTPCookie::requestHeaderFieldsWithCookies(KSVCookieStorage::sharedStorage().cookiesForURL(next.URL())))
        cookies.append(value);
      if (!cookies.isEmpty())
        out.setValueForHTTPHeaderField(cookies.join(QStringLiteral("; ")), QStringLiteral("Cookie"));
      const QString authorization = p.valueForHTTPHeaderField(QStringLiteral("Authorization"));
      if (!authorization.isNull()) out.setValueForHTTPHeaderField(authorization, QStringLiteral("Authorization"));
      if (p.isCorvaneStoreRequest() && account) {
        out.setValueForHTTPHeaderField(QString::number(account->uniqueIdentifier()), QStringLiteral("X-Store-DSID"));
        if (!token.isEmpty())
          out.setValueForHTTPHeaderField(QString::fromLatin1(token), QStringLiteral("X-Store-Token"));
      }
    } else if (carriesCredentials() && !loggedScope) {
      loggedScope = true;
      NSLog(QStringLiteral("Store request to %@ (%@): outside the store's credential scope, sent without credentials"),
            next.URL().host(), next.URL().scheme());
    }
    return out;
  }

  void load() {
    response.reset();
    body.clear();
    connection = std::make_shared<NSURLConnection>(prepare(base), std::static_pointer_cast<Run>(self.lock()));
    connection->start();
  }

  std::optional<NSURLRequest> willSendRequest(const NSURLConnectionPtr &c, const NSURLRequest &request,
                                              const NSURLResponsePtr &redirectResponse) override {
    if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(redirectResponse))
      KSVCookieStorage::sharedStorage().setCookiesFromResponseHeaderFields(http->rawHeaderFields(), http->URL());
    // A body (a sign-in form, a post) stays on the side of the scope it was made for.
    const bool keepsBody = !request.HTTPBody().isEmpty() || request.HTTPBodyStream();
    if (redirectResponse && keepsBody &&
        scope.mayCarryCredentials(request.URL()) != scope.mayCarryCredentials(base.URL())) {
      NSLog(QStringLiteral("Store request to %@: a redirect that keeps the body leaves its scope for %@, refused"),
            base.URL().host(), request.URL().host());
      stop(c, platform::urlError(NSURLErrorHTTPTooManyRedirects, request.URL(),
                                 QStringLiteral("A redirect would carry the request's body out of its scope.")));
      return std::nullopt;
    }
    return prepare(request);
  }
  void didReceiveResponse(const NSURLConnectionPtr &c, const NSURLResponsePtr &r) override {
    response = std::dynamic_pointer_cast<NSHTTPURLResponse>(r);
    if (response)
      KSVCookieStorage::sharedStorage().setCookiesFromResponseHeaderFields(response->rawHeaderFields(),
                                                                           response->URL());
    if (consumer) {
      const KSURLConnectionResponse head(
          response ? response->URL() : base.URL(), response ? response->statusCode() : 0,
          response ? response->rawHeaderFields() : QList<QPair<QByteArray, QByteArray>>{}, {});
      if (consumer->response)
        if (auto refused = consumer->response(head)) stop(c, refused);
      return;
    }
    if (r->expectedContentLength() > KSMaximumResponseBodyLength) tooLarge(c);
  }
  void didReceiveData(const NSURLConnectionPtr &c, const QByteArray &data) override {
    if (done) return;
    if (consumer) {
      // A consumer of pieces takes a body that comes whole (a stored or protocol's answer) as one.
      const NSErrorPtr refused = consumer->pieces ? consumer->pieces({data})
                                 : consumer->data ? consumer->data(data)
                                                  : nullptr;
      if (refused) stop(c, refused);
      return;
    }
    body.append(data);
    if (body.size() > KSMaximumResponseBodyLength) tooLarge(c);
  }
  bool takesDataPieces() const override { return consumer && consumer->pieces; }
  void didReceiveDataPieces(const NSURLConnectionPtr &c, const QList<QByteArray> &pieces) override {
    if (done) return;
    if (!consumer || !consumer->pieces) {
      NSURLConnectionDelegate::didReceiveDataPieces(c, pieces);
      return;
    }
    if (auto refused = consumer->pieces(pieces)) stop(c, refused);
  }
  void stop(const NSURLConnectionPtr &c, const NSErrorPtr &error) {
    c->cancel();
    keep->finish(shared(), nullptr, error);
  }
  void tooLarge(const NSURLConnectionPtr &c) {
    c->cancel();
    keep->finish(shared(), nullptr,
                 platform::urlError(NSURLErrorDataLengthExceedsMaximum, base.URL(), "The answer is too large."));
  }
  void connectionDidFinishLoading(const NSURLConnectionPtr &) override {
    if (done) return;
    const qint64 status = response ? response->statusCode() : 0;
    const NSURL url = response ? response->URL() : base.URL();
    auto answer = std::make_shared<KSURLConnectionResponse>(
        url, status, response ? response->rawHeaderFields() : QList<QPair<QByteArray, QByteArray>>{}, body);
    body.clear();
    if (status >= 400 && !keep->sendsResponseForHTTPFailures()) {
      keep->finish(shared(), nullptr,
                   NSError::errorWithDomain(
                       KSErrorDomain, KSErrorHTTPFailure,
                       {{KSErrorHTTPStatusCodeKey, status},
                        {NSLocalizedDescriptionKey, NSHTTPURLResponse::localizedStringForStatusCode(status)}}));
      return;
    }
    keep->finish(shared(), answer, nullptr);
  }
  void didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &error) override {
    if (done) return;
    const bool retryable = error->domain() == NSURLErrorDomain && error->code() != NSURLErrorCancelled &&
                           error->code() != NSURLErrorDataLengthExceedsMaximum;
    if (retryable && retriesLeft > 0 && !cancelled) {
      --retriesLeft;
      load();
      return;
    }
    keep->finish(shared(), nullptr, error);
  }

  std::shared_ptr<Run> shared() { return std::static_pointer_cast<Run>(self.lock()); }
  std::weak_ptr<NSURLConnectionDelegate> self;
};

KSURLConnectionRequest::KSURLConnectionRequest(const KSURLRequestProperties &properties) : m_properties(properties) {}

KSURLConnectionRequest::~KSURLConnectionRequest() = default;

void KSURLConnectionRequest::setDelegate(std::weak_ptr<KSURLConnectionRequestDelegate> delegate) {
  std::lock_guard lock(m_mutex);
  m_delegate = std::move(delegate);
}

void KSURLConnectionRequest::setBodyConsumer(BodyConsumer consumer) {
  std::lock_guard lock(m_mutex);
  m_consumer = std::make_shared<const BodyConsumer>(std::move(consumer));
}

bool KSURLConnectionRequest::startWithConnectionResponseBlock(ResponseBlock block) {
  {
    std::lock_guard lock(m_mutex);
    if (m_run) return false;
    m_block = std::move(block);
  }
  return start();
}

bool KSURLConnectionRequest::start() {
  const NSURL url = m_properties.URL();
  const QString scheme = url.scheme().toLower();
  if (url.isNil() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty())
    return false;
  auto run = std::make_shared<Run>();
  run->self = run;
  run->keep = shared_from_this();
  run->retriesLeft = m_properties.allowedRetryCount();
  {
    std::lock_guard lock(m_mutex);
    if (m_run) return false;
    m_run = run;
    run->consumer = m_consumer;
  }
  platform::performOnStoreThread([run] { run->keep->begin(run); });
  return true;
}

void KSURLConnectionRequest::begin(const std::shared_ptr<Run> &run) {
  if (run->cancelled) {
    finish(run, nullptr, platform::urlError(NSURLErrorCancelled, m_properties.URL(), "cancelled"));
    return;
  }
  NSMutableURLRequest base(m_properties.URLRequest());
  if (!m_properties.userAgentComponents().isEmpty())
    base.setValueForHTTPHeaderField(m_properties.userAgentComponents().join(QLatin1Char(' ')),
                                    QStringLiteral("User-Agent"));
  if (!m_properties.clientIdentifier().isEmpty())
    base.setValueForHTTPHeaderField(m_properties.clientIdentifier(), QStringLiteral("X-Store-Client"));
  run->base = base;
  if (m_properties.isCorvaneStoreRequest()) {
    auto store = KSAccountStore::defaultStore();
    run->account = store->activeAccount();
    if (run->account) run->token = store->sessionTokenForAccount(*run->account);
  }
  {
    std::lock_guard lock(m_mutex);
    m_sent = run->prepare(base);
  }
  run->load();
}

void KSURLConnectionRequest::cancel() {
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(m_mutex);
    run = m_run;
  }
  if (!run) return;
  run->cancelled = true;
  platform::performOnStoreThread([run] {
    if (run->done || !run->keep) return;
    if (run->connection) run->connection->cancel();
    run->keep->finish(run, nullptr, platform::urlError(NSURLErrorCancelled, run->base.URL(), "cancelled"));
  });
}

void KSURLConnectionRequest::finish(const std::shared_ptr<Run> &run, const KSURLConnectionResponsePtr &response,
                                    const NSErrorPtr &error) {
  if (run->done) return;
  run->done = true;
  auto self = std::move(run->keep);
  run->connection.reset();
  std::shared_ptr<KSURLConnectionRequestDelegate> delegate;
  ResponseBlock block;
  {
    std::lock_guard lock(m_mutex);
    if (m_run == run) m_run.reset();
    delegate = m_delegate.lock();
    block = m_block;
  }
  // The outcome may start the request again (a resend after sign-in).
  if (error) {
    if (delegate) delegate->didFailWithError(self, error);
  } else {
    if (delegate) delegate->didReceiveResponse(self, response);
    if (delegate) delegate->requestDidFinish(self);
  }
  if (block) block(response, error);
}

NSURLRequest KSURLConnectionRequest::sentRequestForTesting() const {
  std::lock_guard lock(m_mutex);
  return m_sent;
}

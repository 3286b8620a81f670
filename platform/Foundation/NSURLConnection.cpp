#include "NSURLConnection.h"

#include "NSClock.h"
#include "NSHTTPCookieStorage.h"
#include "NSOperation.h"
#include "NSRunLoop.h"
#include "NSThread.h"
#include "NSTimer.h"
#include "NSURLError.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "dispatch.h"

#include <QDebug>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>

#include <atomic>
#include <semaphore>

namespace {

constexpr int kMaximumRedirects = 16;

struct LoadingSettings {
  std::mutex mutex;
  QString proxyHost;
  quint16 proxyPort = 0;
  QList<QSslCertificate> extraAuthorities;
  std::uint64_t generation = 1;
};

LoadingSettings &settings() {
  static auto *s = new LoadingSettings;
  return *s;
}

// The cookie jar of every manager: the shared cookie storage.
class SharedCookieJar final : public QNetworkCookieJar {
public:
  QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override {
    QList<QNetworkCookie> cookies;
    for (const auto &c : NSHTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(platform::urlFromQUrl(url)))
      cookies.append(c->networkCookie());
    return cookies;
  }
  bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override {
    bool any = false;
    for (QNetworkCookie c : cookieList) {
      c.normalize(url);
      if (!validateCookie(c, url)) continue;
      NSHTTPCookieStorage::sharedHTTPCookieStorage().setCookie(std::make_shared<NSHTTPCookie>(c));
      any = true;
    }
    return any;
  }
};

struct ThreadManager {
  QNetworkAccessManager *manager = nullptr;
  std::uint64_t generation = 0;
};

// This thread's manager, with the current proxy.
QNetworkAccessManager *threadManager() {
  thread_local ThreadManager t;
  if (!t.manager) {
    t.manager = new QNetworkAccessManager;
    t.manager->setCookieJar(new SharedCookieJar);
    t.manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    t.manager->setAutoDeleteReplies(false);
    if (!NSThread::isMainThread()) {
      platform::atCurrentThreadExit([] {
        delete t.manager;
        t.manager = nullptr;
      });
    }
  }
  std::lock_guard lock(settings().mutex);
  if (t.generation != settings().generation) {
    t.generation = settings().generation;
    if (settings().proxyHost.isEmpty())
      t.manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    else
      t.manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, settings().proxyHost, settings().proxyPort));
  }
  return t.manager;
}

NSInteger urlErrorCode(QNetworkReply::NetworkError error) {
  switch (error) {
  case QNetworkReply::ConnectionRefusedError:
  case QNetworkReply::ProxyConnectionRefusedError:
  case QNetworkReply::ProxyNotFoundError: return NSURLErrorCannotConnectToHost;
  case QNetworkReply::HostNotFoundError: return NSURLErrorCannotFindHost;
  case QNetworkReply::TimeoutError:
  case QNetworkReply::ProxyTimeoutError: return NSURLErrorTimedOut;
  case QNetworkReply::OperationCanceledError: return NSURLErrorCancelled;
  case QNetworkReply::SslHandshakeFailedError: return NSURLErrorServerCertificateUntrusted;
  case QNetworkReply::NetworkSessionFailedError:
  case QNetworkReply::TemporaryNetworkFailureError: return NSURLErrorNotConnectedToInternet;
  case QNetworkReply::ProtocolUnknownError: return NSURLErrorUnsupportedURL;
  case QNetworkReply::ProtocolInvalidOperationError:
  case QNetworkReply::ProtocolFailure: return NSURLErrorBadServerResponse;
  default: return NSURLErrorNetworkConnectionLost;
  }
}

// Errors that Qt raises for an HTTP status are answers, not failures, for URL loading.
bool isTransportError(QNetworkReply::NetworkError error) {
  if (error == QNetworkReply::NoError) return false;
  const int code = int(error);
  return code < 200 || (code >= 300 && code < 400);
}

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void noteCachePolicy(NSURLRequestCachePolicy policy) {
  if (policy == NSURLRequestUseProtocolCachePolicy || policy == NSURLRequestReloadIgnoringLocalCacheData) return;
  static std::once_flag once;
  std::call_once(once, [] { qInfo("URL loading keeps no cache: cache-using policies load from the network"); });
}

} // namespace

namespace platform {

NSURL urlFromQUrl(const QUrl &url) { return NSURL::URLWithString(url.toString(QUrl::FullyEncoded)); }

NSErrorPtr urlError(NSInteger code, const NSURL &url, const QString &description) {
  QVariantMap info{{NSURLErrorFailingURLStringErrorKey, url.absoluteString()},
                   {NSURLErrorFailingURLErrorKey, QVariant::fromValue(url)}};
  if (!description.isEmpty()) info.insert(NSLocalizedDescriptionKey, description);
  return NSError::errorWithDomain(NSURLErrorDomain, code, info);
}

void setURLLoadingProxy(const QString &host, quint16 port) {
  std::lock_guard lock(settings().mutex);
  settings().proxyHost = host;
  settings().proxyPort = port;
  ++settings().generation;
}

void addTrustedCertificateAuthority(const QSslCertificate &certificate) {
  std::lock_guard lock(settings().mutex);
  settings().extraAuthorities.append(certificate);
}

void removeTrustedCertificateAuthorities() {
  std::lock_guard lock(settings().mutex);
  settings().extraAuthorities.clear();
}

void performOnURLLoadingThread(std::function<void()> work) {
  static NSRunLoopPtr loop = [] {
    NSRunLoopPtr result;
    std::binary_semaphore ready(0);
    platform::startThread(QStringLiteral("url-loading"), [&] {
      auto own = NSRunLoop::currentRunLoop();
      own->addSource(); // the thread waits for work for good
      result = own;
      ready.release();
      own->run();
    });
    ready.acquire();
    return result;
  }();
  loop->postSource(std::move(work));
}

} // namespace platform

struct NSURLConnection::Impl {
  NSURLConnection *owner;
  std::weak_ptr<NSURLConnectionDelegate> delegate;
  NSURLRequest current;
  NSURLConnectionPtr self; // the loading keeps the connection alive
  NSRunLoopPtr runLoop;
  QNetworkReply *reply = nullptr;
  NSTimerPtr timeout;
  NSURLResponsePtr response;
  int redirects = 0;
  bool started = false;
  std::atomic<bool> done{false};

  void send();
  void onHeaders();
  void onData();
  void onFinished(QNetworkReply *finished);
  void fail(const NSErrorPtr &error);
  void finish();
  void dropReply();
  void restartTimeout();
  void end();
  std::shared_ptr<NSURLConnectionDelegate> callee() {
    runLoop->noteSourceHandled();
    return delegate.lock();
  }
};

NSURLConnection::NSURLConnection(const NSURLRequest &request, std::weak_ptr<NSURLConnectionDelegate> delegate)
    : m_original(request), d(std::make_unique<Impl>()) {
  d->owner = this;
  d->delegate = std::move(delegate);
  d->current = request;
}

NSURLConnection::~NSURLConnection() {
  d->dropReply();
  if (d->timeout) d->timeout->invalidate();
}

NSURLConnectionPtr NSURLConnection::connectionWithRequest(const NSURLRequest &request,
                                                          std::weak_ptr<NSURLConnectionDelegate> delegate) {
  auto c = std::make_shared<NSURLConnection>(request, std::move(delegate));
  c->start();
  return c;
}

NSURLRequest NSURLConnection::currentRequest() const { return d->current; }

void NSURLConnection::start() {
  if (d->started || d->done) return;
  d->started = true;
  d->self = shared_from_this();
  d->runLoop = NSRunLoop::currentRunLoop();
  d->runLoop->addSource();
  noteCachePolicy(d->current.cachePolicy());
  const QUrl url = d->current.URL().toQUrl();
  NSErrorPtr early;
  if (!url.isValid() || url.host().isEmpty())
    early = platform::urlError(NSURLErrorBadURL, d->current.URL(), "bad URL");
  else if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
    early = platform::urlError(NSURLErrorUnsupportedURL, d->current.URL(), "unsupported URL");
  else if (platform::currentNetworkStatus() == 0)
    early = platform::urlError(NSURLErrorNotConnectedToInternet, d->current.URL(),
                               "The Internet connection appears to be offline.");
  if (early) {
    // Failures are reported from the run loop, never from inside start.
    d->runLoop->postSource([self = d->self, early] {
      if (!self->d->done) self->d->fail(early);
    });
    return;
  }
  d->send();
}

void NSURLConnection::cancel() {
  auto self = shared_from_this();
  if (!d->runLoop || d->runLoop->isCurrent()) {
    if (d->done.exchange(true)) return;
    if (d->started) d->end();
    return;
  }
  d->runLoop->post([self] {
    if (self->d->done.exchange(true)) return;
    self->d->end();
  });
}

void NSURLConnection::Impl::send() {
  QNetworkRequest request(current.URL().toQUrl());
  for (const auto &[name, value] : current.allHTTPHeaderFields())
    request.setRawHeader(name.toUtf8(), value.toUtf8());
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (!current.HTTPShouldHandleCookies()) {
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  }
  if (current.URL().scheme() == QLatin1String("https")) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    std::lock_guard lock(settings().mutex);
    if (!settings().extraAuthorities.isEmpty()) tls.addCaCertificates(settings().extraAuthorities);
    request.setSslConfiguration(tls);
  }
  auto *manager = threadManager();
  const QByteArray method = current.HTTPMethod().toLatin1();
  if (current.HTTPBodyStream())
    reply = manager->sendCustomRequest(request, method, current.HTTPBodyStream().get());
  else if (!current.HTTPBody().isEmpty())
    reply = manager->sendCustomRequest(request, method, current.HTTPBody());
  else
    reply = manager->sendCustomRequest(request, method);
  QNetworkReply *r = reply;
  QObject::connect(r, &QNetworkReply::metaDataChanged, r, [this] { onHeaders(); });
  QObject::connect(r, &QNetworkReply::readyRead, r, [this] { onData(); });
  QObject::connect(r, &QNetworkReply::finished, r, [this, r] { onFinished(r); });
  QObject::connect(r, &QNetworkReply::uploadProgress, r, [this] { restartTimeout(); });
  restartTimeout();
}

void NSURLConnection::Impl::restartTimeout() {
  const double seconds = current.timeoutInterval() > 0 ? current.timeoutInterval() : 60.0;
  if (timeout) {
    timeout->setFireDate(NSDate::dateWithTimeIntervalSinceNow(seconds));
    return;
  }
  timeout = NSTimer::timerWithTimeInterval(seconds, false, [this](const NSTimerPtr &) {
    timeout.reset();
    if (done) return;
    fail(platform::urlError(NSURLErrorTimedOut, current.URL(), "The request timed out."));
  });
  runLoop->addTimer(timeout);
}

void NSURLConnection::Impl::onHeaders() {
  if (done || response || !reply) return;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return;
  auto keep = self;
  auto http =
      std::make_shared<NSHTTPURLResponse>(platform::urlFromQUrl(reply->url()), status.toInt(), reply->rawHeaderPairs());
  const QString location = http->valueForHTTPHeaderField(QStringLiteral("Location"));
  if (isRedirectStatus(http->statusCode()) && !location.isEmpty()) {
    if (redirects >= kMaximumRedirects) {
      fail(platform::urlError(NSURLErrorHTTPTooManyRedirects, current.URL(), "too many HTTP redirects"));
      return;
    }
    NSMutableURLRequest next(current);
    next.setURL(platform::urlFromQUrl(reply->url().resolved(QUrl(location))));
    const bool toGet = http->statusCode() == 303 ||
                       ((http->statusCode() == 301 || http->statusCode() == 302) && current.HTTPMethod() == "POST");
    if (toGet) {
      next.setHTTPMethod(QStringLiteral("GET"));
      next.setHTTPBody({});
      next.setValueForHTTPHeaderField({}, QStringLiteral("Content-Type"));
      next.setValueForHTTPHeaderField({}, QStringLiteral("Content-Length"));
    }
    std::optional<NSURLRequest> chosen = next;
    if (auto d = callee()) chosen = d->willSendRequest(self, next, http);
    if (done) return;
    if (chosen) {
      ++redirects;
      dropReply();
      current = *chosen;
      send();
      return;
    }
  }
  response = http;
  if (auto d = callee()) d->didReceiveResponse(self, response);
}

void NSURLConnection::Impl::onData() {
  if (done || !reply) return;
  if (!response) onHeaders();
  if (done || !reply || !response) return;
  const QByteArray data = reply->readAll();
  if (data.isEmpty()) return;
  restartTimeout();
  auto keep = self;
  if (auto d = callee()) d->didReceiveData(self, data);
}

void NSURLConnection::Impl::onFinished(QNetworkReply *finished) {
  if (done || finished != reply) return;
  auto keep = self;
  const auto error = reply->error();
  if (isTransportError(error)) {
    fail(platform::urlError(urlErrorCode(error), current.URL(), reply->errorString()));
    return;
  }
  if (!response) onHeaders();
  if (done || finished != reply) return; // a redirect was followed, or the delegate cancelled
  if (!response) {
    fail(platform::urlError(NSURLErrorBadServerResponse, current.URL(), "bad server response"));
    return;
  }
  onData();
  if (done) return;
  done = true;
  auto d = callee();
  end();
  if (d) d->connectionDidFinishLoading(keep);
}

void NSURLConnection::Impl::fail(const NSErrorPtr &error) {
  if (done.exchange(true)) return;
  auto keep = self;
  auto d = callee();
  end();
  if (d) d->didFailWithError(keep, error);
}

void NSURLConnection::Impl::dropReply() {
  if (!reply) return;
  QNetworkReply *r = reply;
  reply = nullptr;
  QObject::disconnect(r, nullptr, nullptr, nullptr);
  r->abort();
  // Not deleted inside its own signal: on the next turn of its thread's loop.
  QTimer::singleShot(0, r->manager(), [r] { delete r; });
}

void NSURLConnection::Impl::end() {
  dropReply();
  if (timeout) {
    timeout->invalidate();
    timeout.reset();
  }
  if (runLoop) runLoop->removeSource();
  self.reset(); // may be the last reference: callers hold their own while they finish
}

namespace {

// Collects an answer for the synchronous and completion-handler forms.
struct Collector final : NSURLConnectionDelegate {
  NSURLResponsePtr response;
  QByteArray data;
  NSErrorPtr error;
  std::function<void(Collector &)> done;

  void didReceiveResponse(const NSURLConnectionPtr &, const NSURLResponsePtr &r) override {
    response = r;
    data.clear();
  }
  void didReceiveData(const NSURLConnectionPtr &, const QByteArray &d) override { data += d; }
  void connectionDidFinishLoading(const NSURLConnectionPtr &) override { complete(); }
  void didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &e) override {
    error = e;
    data.clear();
    complete();
  }
  // The handler may hold the collector itself: it is let go of once it has run.
  void complete() {
    auto handler = std::move(done);
    done = nullptr;
    if (handler) handler(*this);
  }
};

} // namespace

QByteArray NSURLConnection::sendSynchronousRequest(const NSURLRequest &request, NSURLResponsePtr *response,
                                                   NSErrorPtr *error) {
  auto collector = std::make_shared<Collector>();
  std::binary_semaphore finished(0);
  collector->done = [&finished](Collector &) { finished.release(); };
  platform::performOnURLLoadingThread([request, collector] { connectionWithRequest(request, collector); });
  platform::PoolWait poolWait;
  finished.acquire();
  if (response) *response = collector->response;
  NSSetError(error, collector->error);
  return collector->data;
}

void NSURLConnection::sendAsynchronousRequest(const NSURLRequest &request,
                                              const std::shared_ptr<NSOperationQueue> &queue,
                                              CompletionHandler handler) {
  auto collector = std::make_shared<Collector>();
  collector->done = [collector, queue, handler = std::move(handler)](Collector &c) mutable {
    auto response = c.response;
    auto data = c.data;
    auto error = c.error;
    auto run = [handler, response, data, error] { handler(response, data, error); };
    if (queue)
      queue->addOperationWithBlock(run);
    else
      run();
  };
  platform::performOnURLLoadingThread([request, collector] { connectionWithRequest(request, collector); });
}

#include "NSURLConnection.h"

#include "NSClock.h"
#include "NSHTTPCookieStorage.h"
#include "NSInputStreamBodyDevice.h"
#include "NSLocalizedString.h"
#include "NSOperation.h"
#include "NSPathUtilities.h"
#include "NSRunLoop.h"
#include "NSThread.h"
#include "NSTimer.h"
#include "NSURLCache.h"
#include "NSURLConnectionUploadDelegate.h"
#include "NSURLError.h"
#include "NSURLProtocol.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "_DispatchIdle.h"
#include "_TunnelledUploadReply.h"
#include "dispatch.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificateExtension>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <thread>

namespace {

constexpr int kMaximumRedirects = 10;
// What Qt reads ahead of the delegate: the socket waits while this much is unread, so memory
// stays flat however large the body and however slow its consumer.
constexpr qint64 kReadAhead = 1 << 20;
constexpr qint64 kBodyPiece = 4096;

std::atomic<long long> maximumBuffered{NSURLDefaultMaximumBufferedBodyLength};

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
  int replies = 0;        // made and not yet deleted
  double quietSince = -1; // on the platform's clock, when the last reply went
};

// Kept-alive connections quiet this long are not used again: servers close theirs after a minute
// or so, and a request whose body went out just as its connection closed cannot be sent again.
constexpr double kIdleConnectionLimit = 30;

// Set when the application object starts to go: the network backends go with it, so nothing
// starts after that (a request started then met a half-destroyed TLS backend).
std::atomic<bool> g_applicationEnding{false};
// Connections setting up their request: the first one also loads the TLS backend, which takes a
// while, and the application must not tear the backend down meanwhile.
std::atomic<int> g_sending{0};

ThreadManager &threadState() {
  thread_local ThreadManager t;
  return t;
}

// The managers of threads other than the main one. Each runs HTTP on a thread of its own, which
// ends only with the manager; a manager goes with its thread, but dispatch workers and the loading
// thread last until the process ends, and a TLS handshake still under way then would meet the
// process's own TLS cleanup. So at application end each thread is asked to end its manager.
struct OtherManagers {
  std::mutex mutex;
  std::condition_variable gone;
  int live = 0;
  QList<QThread *> withRunLoops; // the threads that are not dispatch workers
};

OtherManagers &otherManagers() {
  static auto *managers = new OtherManagers; // never destroyed: threads may end theirs at exit
  return *managers;
}

void noteOtherManager() {
  OtherManagers &managers = otherManagers();
  const std::lock_guard lock(managers.mutex);
  ++managers.live;
  if (!platform::isDispatchWorker()) managers.withRunLoops.append(QThread::currentThread());
}

// On the manager's own thread; nothing starts a request after the application's end.
void endThisThreadsManager() {
  ThreadManager &t = threadState();
  if (!t.manager) return;
  delete t.manager; // waits for its HTTP thread
  t.manager = nullptr;
  OtherManagers &managers = otherManagers();
  const std::lock_guard lock(managers.mutex);
  --managers.live;
  managers.withRunLoops.removeOne(QThread::currentThread());
  managers.gone.notify_all();
}

void endOtherManagers(std::chrono::steady_clock::time_point until) {
  OtherManagers &managers = otherManagers();
  std::unique_lock lock(managers.mutex);
  if (managers.live == 0) return;
  platform::onEveryWorker(endThisThreadsManager);
  // Under the lock: a thread that ends meanwhile takes itself off the list first.
  for (QThread *thread : std::as_const(managers.withRunLoops))
    if (const auto loop = NSRunLoop::runLoopOfThread(thread)) loop->postSource(endThisThreadsManager);
  // Bounded: a thread busy for good must not hold up the exit.
  managers.gone.wait_until(lock, until, [&managers] { return managers.live == 0; });
}

void noteApplicationEnd() {
  g_applicationEnding = true;
  // Bounded: a stuck thread must not hold up the exit.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (g_sending > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  static std::once_flag othersEnded;
  std::call_once(othersEnded, [] { endOtherManagers(std::chrono::steady_clock::now() + std::chrono::seconds(3)); });
}

// At load, before any request: the first one may come only while the application goes.
const bool g_watchingApplicationEnd = (qAddPostRoutine(noteApplicationEnd), true);

// Counts a connection in for as long as it sets up its request; ended() once the application
// object has begun to go.
struct SendingScope {
  SendingScope() { ++g_sending; }
  ~SendingScope() { --g_sending; }
  SendingScope(const SendingScope &) = delete;
  SendingScope &operator=(const SendingScope &) = delete;
  bool ended() const { return g_applicationEnding; }
};

// The application's proxy: no host when there is none.
std::pair<QString, quint16> currentProxy() {
  std::lock_guard lock(settings().mutex);
  return {settings().proxyHost, settings().proxyPort};
}

// This thread's manager, with the current proxy.
QNetworkAccessManager *threadManager() {
  ThreadManager &t = threadState();
  if (!t.manager) {
    t.manager = new QNetworkAccessManager;
    t.manager->setCookieJar(new SharedCookieJar);
    t.manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    t.manager->setAutoDeleteReplies(false);
    if (!NSThread::isMainThread()) {
      noteOtherManager();
      platform::atCurrentThreadExit(endThisThreadsManager);
    } else {
      // The manager runs HTTP on a thread of its own, which must end before the application
      // object: a late socket event there would meet a half-destroyed application.
      qAddPostRoutine([] {
        noteApplicationEnd();
        delete threadState().manager;
        threadState().manager = nullptr;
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

// A request body Qt may send once. Its HTTP layer sends a request again, on its own, when the
// connection closed before the answer, rewinding the body first; this body refuses to rewind once
// the request may have reached the server, so the resend fails (ContentReSendError) and the drop
// is reported instead. Requests without a body carry an empty one for the same reason, with one
// exception: a server closes a kept-alive connection whenever it likes, and a request that went out
// on one just then was never answered. Such a request without a body goes once more, on the fresh
// connection Qt opens for it; a body is never sent twice.
class SingleSendBody final : public QIODevice {
public:
  explicit SingleSendBody(QByteArray bytes) : m_bytes(std::move(bytes)), m_length(m_bytes.size()) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  // A random-access stream is read where it stands; any other is read whole now.
  explicit SingleSendBody(std::shared_ptr<QIODevice> stream) {
    if (!stream->isOpen() && !stream->open(QIODevice::ReadOnly)) qWarning("A request's body stream cannot be read");
    if (stream->isSequential()) {
      m_bytes = stream->readAll();
      m_length = m_bytes.size();
    } else {
      m_length = std::max<qint64>(stream->size() - stream->pos(), 0);
      m_stream = std::move(stream);
    }
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }

  bool isSequential() const override { return false; }
  qint64 size() const override { return m_length; }
  qint64 bytesAvailable() const override { return m_length - m_offset; }
  // Nothing read of a body yet: the server cannot have had the whole request.
  bool reset() override { return mayRewind() && QIODevice::reset(); }
  bool seek(qint64 pos) override { return (pos == m_offset || (pos == 0 && mayRewind())) && QIODevice::seek(pos); }
  // The request opened a connection of its own rather than reusing a kept-alive one.
  void noteNewConnection() { m_newConnection = true; }

protected:
  qint64 readData(char *data, qint64 maxSize) override {
    const qint64 n = std::min(maxSize, m_length - m_offset);
    if (n <= 0) return 0;
    qint64 got = n;
    if (m_stream)
      got = m_stream->read(data, n);
    else
      std::memcpy(data, m_bytes.constData() + m_offset, size_t(n));
    if (got > 0) m_offset += got;
    return got;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  // Qt may ask more than once for one closed connection (a TLS close is reported twice); the
  // connection of its own that the request then opens ends the resends.
  bool mayRewind() const { return m_length > 0 ? m_offset == 0 : !m_newConnection; }

  QByteArray m_bytes;
  std::shared_ptr<QIODevice> m_stream;
  qint64 m_length = 0;
  qint64 m_offset = 0;
  bool m_newConnection = false;
};

// What a person reads when the network fails: plain words (the "URLLoading" strings table),
// never the transport's own ("Proxy connection refused"), which stays under the debug key for the
// log. Other failures keep the text they came with.
QString plainTransportDescription(NSInteger code) {
  QString key, fallback;
  switch (code) {
  case NSURLErrorNotConnectedToInternet:
    key = QStringLiteral("URL_ERROR_OFFLINE");
    fallback = QStringLiteral("You are offline. Connect to the Internet and try again.");
    break;
  case NSURLErrorCannotConnectToHost:
  case NSURLErrorCannotFindHost:
  case NSURLErrorNetworkConnectionLost:
    key = QStringLiteral("URL_ERROR_UNREACHABLE");
    fallback = QStringLiteral("The server cannot be reached. Try again later.");
    break;
  case NSURLErrorTimedOut:
    key = QStringLiteral("URL_ERROR_TIMED_OUT");
    fallback = QStringLiteral("The server took too long to answer. Try again later.");
    break;
  default: return {};
  }
  return NSBundleLocalizedStringForKey(*NSBundle::mainBundle(), key, fallback, QStringLiteral("URLLoading"));
}

NSErrorPtr transportError(NSInteger code, const NSURL &url, const QString &transportText) {
  const QString plain = plainTransportDescription(code);
  if (plain.isEmpty()) return platform::urlError(code, url, transportText);
  QVariantMap info{{NSURLErrorFailingURLStringErrorKey, url.absoluteString()},
                   {NSURLErrorFailingURLErrorKey, QVariant::fromValue(url)},
                   {NSLocalizedDescriptionKey, plain}};
  if (!transportText.isEmpty()) info.insert(QStringLiteral("NSDebugDescription"), transportText);
  return NSError::errorWithDomain(NSURLErrorDomain, code, info);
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
  // The connection closed after the request went out, and the body could not be sent again.
  case QNetworkReply::ContentReSendError: return NSURLErrorNetworkConnectionLost;
  case QNetworkReply::UnknownContentError: return NSURLErrorCannotDecodeContentData;
  default: return int(error) >= 200 && int(error) < 300 ? NSURLErrorBadServerResponse : NSURLErrorNetworkConnectionLost;
  }
}

// Errors that Qt raises for an HTTP failure status are answers, not failures, for URL loading.
// The same codes without such a status are Qt's own: a resend refused, a body it could not
// decode.
bool isTransportError(QNetworkReply *reply) {
  const auto error = reply->error();
  if (error == QNetworkReply::NoError) return false;
  const int code = int(error);
  if (code < 200 || (code >= 300 && code < 400)) return true;
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 400;
}

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isHTTPS(const QUrl &url) { return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; }

bool sameOrigin(const QUrl &a, const QUrl &b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(isHTTPS(a) ? 443 : 80) == b.port(isHTTPS(b) ? 443 : 80);
}

// Why a request may not be sent, for the first one and every redirect alike.
NSErrorPtr refusal(const NSURL &url) {
  const QUrl u = url.toQUrl();
  if (!u.isValid() || u.scheme().isEmpty()) return platform::urlError(NSURLErrorBadURL, url, "bad URL");
  if (!isHTTPS(u) && u.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
    return platform::urlError(NSURLErrorUnsupportedURL, url, "unsupported URL");
  if (u.host().isEmpty()) return platform::urlError(NSURLErrorBadURL, url, "bad URL");
  return nullptr;
}

NSErrorPtr redirectRefusal(const QUrl &from, const NSURL &to) {
  if (auto error = refusal(to)) return error;
  if (isHTTPS(from) && !isHTTPS(to.toQUrl()))
    return platform::urlError(NSURLErrorAppTransportSecurityRequiresSecureConnection, to,
                              "a redirect from https to http is refused");
  return nullptr;
}

void noteCachePolicy(NSURLRequestCachePolicy policy) {
  if (policy == NSURLRequestUseProtocolCachePolicy || policy == NSURLRequestReloadIgnoringLocalCacheData) return;
  static std::once_flag once;
  std::call_once(once, [] { qInfo("No shared URL cache is set: cache-using policies load from the network"); });
}

// Answers a request with a stored response, from the run loop like every answer.
class CachedAnswer final : public NSURLProtocol {
public:
  CachedAnswer(const NSURLRequest &request, std::weak_ptr<NSURLProtocolClient> client, NSCachedURLResponsePtr cached)
      : NSURLProtocol(request, std::move(client)), m_cached(std::move(cached)) {}
  void startLoading() override {
    if (auto c = client()) c->URLProtocolDidReceiveResponse(*this, m_cached->response());
    if (auto c = client()) c->URLProtocolDidLoadData(*this, m_cached->data());
    if (auto c = client()) c->URLProtocolDidFinishLoading(*this);
  }
  void stopLoading() override {}

private:
  NSCachedURLResponsePtr m_cached;
};

// The stored answer with the fields a 304 sent in place of its own; the body's own fields stay.
NSHTTPURLResponsePtr revalidatedResponse(const NSHTTPURLResponse &stored, const NSHTTPURLResponse &notModified) {
  static const QList<QByteArray> bodyFields{"content-length", "content-type", "content-encoding", "transfer-encoding"};
  QList<QPair<QByteArray, QByteArray>> fields;
  QList<QByteArray> replaced;
  for (const auto &[name, value] : notModified.rawHeaderFields())
    if (!bodyFields.contains(name.toLower())) replaced.append(name.toLower());
  for (const auto &field : stored.rawHeaderFields())
    if (!replaced.contains(field.first.toLower())) fields.append(field);
  for (const auto &field : notModified.rawHeaderFields())
    if (replaced.contains(field.first.toLower())) fields.append(field);
  return std::make_shared<NSHTTPURLResponse>(stored.URL(), stored.statusCode(), fields);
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

bool addTrustedCertificateAuthority(const QSslCertificate &certificate) {
  // Without name constraints it could vouch for any host, the real services' too; with them, TLS
  // verification holds every certificate it signed to the names it may give.
  static const QString kNameConstraints = QStringLiteral("2.5.29.30");
  const auto extensions = certificate.extensions();
  if (std::none_of(extensions.begin(), extensions.end(),
                   [](const QSslCertificateExtension &e) { return e.oid() == kNameConstraints; })) {
    qWarning("The certificate authority \"%s\" is not trusted: it does not limit the hosts it may name",
             qPrintable(certificate.subjectDisplayName()));
    return false;
  }
  std::lock_guard lock(settings().mutex);
  settings().extraAuthorities.append(certificate);
  return true;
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
  struct ProtocolClient;
  NSURLConnection *owner;
  std::weak_ptr<NSURLConnectionDelegate> delegate;
  NSURLRequest current;
  NSURLConnectionPtr self; // the loading keeps the connection alive
  NSRunLoopPtr runLoop;
  QPointer<QNetworkReply> reply; // the manager may go first, at exit
  // The input stream being sent, if any: its failure is the load's.
  QPointer<NSInputStreamBodyDevice> streamBody;
  long long bodyBytesSent = 0;
  std::shared_ptr<NSURLProtocol> protocol; // a registered protocol that claimed the request
  std::shared_ptr<ProtocolClient> protocolClient;
  std::vector<QMetaObject::Connection> replySignals; // ours only: Qt's own carry the abort
  NSTimerPtr timeout;
  NSURLResponsePtr response;
  int redirects = 0;
  // The shared URL cache's part: where the answer is to be stored (none: not stored), its body
  // gathered meanwhile, and a stored answer being revalidated.
  NSURLCachePtr storeIn;
  QByteArray storedBody;
  NSCachedURLResponsePtr revalidating;
  bool notModified = false; // the server confirmed `revalidating`
  bool decodedBody = false; // Qt decodes the body (a content coding other than identity)
  bool started = false;
  std::atomic<bool> done{false};

  void send();
  void onHeaders();
  void onData();
  void onFinished(QNetworkReply *finished);
  void onUploadProgress(long long sent, long long total);
  void fail(const NSErrorPtr &error);
  void finish();
  void dropReply();
  void restartTimeout();
  void end();
  std::shared_ptr<NSURLConnectionDelegate> callee() {
    runLoop->noteSourceHandled();
    return delegate.lock();
  }
  bool startClaimedLoad();
  void runProtocol();
  bool answerFromCache();
  void storeAnswer();
};

// Hands what a claiming protocol reports to the connection's delegate, as the network path does.
struct NSURLConnection::Impl::ProtocolClient final : NSURLProtocolClient {
  explicit ProtocolClient(Impl *impl) : impl(impl) {}
  Impl *impl;

  void URLProtocolDidReceiveResponse(NSURLProtocol &, const NSURLResponsePtr &r) override {
    if (impl->done || impl->response) return;
    auto keep = impl->self;
    impl->response = r;
    if (auto d = impl->callee()) d->didReceiveResponse(keep, r);
  }
  void URLProtocolDidLoadData(NSURLProtocol &, const QByteArray &data) override {
    if (impl->done || data.isEmpty()) return;
    auto keep = impl->self;
    impl->restartTimeout();
    if (auto d = impl->callee()) d->didReceiveData(keep, data);
  }
  void URLProtocolDidFinishLoading(NSURLProtocol &) override {
    if (impl->done.exchange(true)) return;
    auto keep = impl->self;
    auto d = impl->callee();
    impl->end();
    if (d) d->connectionDidFinishLoading(keep);
  }
  void URLProtocolDidFailWithError(NSURLProtocol &, const NSErrorPtr &error) override { impl->fail(error); }
};

bool NSURLConnection::Impl::startClaimedLoad() {
  protocolClient = std::make_shared<ProtocolClient>(this);
  protocol = NSURLProtocol::protocolForRequest(current, protocolClient);
  if (!protocol) {
    protocolClient.reset();
    return false;
  }
  current = protocol->request();
  runProtocol();
  return true;
}

void NSURLConnection::Impl::runProtocol() {
  // Like failures, a protocol's answer comes from the run loop, never from inside start.
  runLoop->postSource([keep = self, claimed = protocol] {
    if (!keep->d->done) claimed->startLoading();
  });
  restartTimeout();
}

// Before the network: a stored answer the policy allows, or the failure of a cache-only request
// without one. Otherwise the load goes on, with validators of a stale stored answer, and its
// answer is stored when the rules allow. Only GET requests use the cache.
bool NSURLConnection::Impl::answerFromCache() {
  auto cache = NSURLCache::sharedURLCache();
  if (!cache || current.HTTPMethod() != QLatin1String("GET")) return false;
  const auto policy = current.cachePolicy();
  NSCachedURLResponsePtr hit;
  if (policy != NSURLRequestReloadIgnoringLocalCacheData) hit = cache->cachedResponseForRequest(current);
  const bool usable =
      hit && (policy == NSURLRequestReturnCacheDataElseLoad || policy == NSURLRequestReturnCacheDataDontLoad ||
              (policy == NSURLRequestUseProtocolCachePolicy && platform::isCachedResponseFresh(*hit, current)));
  if (usable) {
    protocolClient = std::make_shared<ProtocolClient>(this);
    protocol = std::make_shared<CachedAnswer>(current, protocolClient, hit);
    runProtocol();
    return true;
  }
  if (policy == NSURLRequestReturnCacheDataDontLoad) {
    runLoop->postSource([keep = self] {
      if (!keep->d->done)
        keep->d->fail(platform::urlError(NSURLErrorResourceUnavailable, keep->d->current.URL(),
                                         "The requested resource is not in the cache."));
    });
    return true;
  }
  storeIn = cache;
  const auto *http = hit ? dynamic_cast<const NSHTTPURLResponse *>(hit->response().get()) : nullptr;
  if (!http || !current.valueForHTTPHeaderField(QStringLiteral("If-None-Match")).isNull() ||
      !current.valueForHTTPHeaderField(QStringLiteral("If-Modified-Since")).isNull())
    return false;
  const QString etag = http->valueForHTTPHeaderField(QStringLiteral("ETag"));
  const QString modified = http->valueForHTTPHeaderField(QStringLiteral("Last-Modified"));
  if (etag.isNull() && modified.isNull()) return false;
  NSMutableURLRequest conditional(current);
  if (!etag.isNull()) conditional.setValueForHTTPHeaderField(etag, QStringLiteral("If-None-Match"));
  if (!modified.isNull()) conditional.setValueForHTTPHeaderField(modified, QStringLiteral("If-Modified-Since"));
  current = conditional;
  revalidating = hit;
  return false;
}

// At the end of a load that may be stored: a confirmed stored answer starts its life again.
void NSURLConnection::Impl::storeAnswer() {
  auto cache = std::move(storeIn);
  if (!cache || !response) return;
  cache->storeCachedResponse(
      std::make_shared<NSCachedURLResponse>(response, notModified ? revalidating->data() : storedBody), current);
  storedBody.clear();
}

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
  if (d->startClaimedLoad()) return;
  if (d->answerFromCache()) return;
  if (!NSURLCache::sharedURLCache()) noteCachePolicy(d->current.cachePolicy());
  NSErrorPtr early = refusal(d->current.URL());
  if (!early && platform::currentNetworkStatus() == 0)
    early = transportError(NSURLErrorNotConnectedToInternet, d->current.URL(), QString());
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
  const SendingScope sending;
  if (sending.ended()) {
    // Failed from the run loop, as an early refusal is.
    runLoop->postSource([self = self, url = current.URL()] {
      if (!self->d->done) self->d->fail(platform::urlError(NSURLErrorCancelled, url, "The application is ending."));
    });
    return;
  }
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
  ThreadManager &state = threadState();
  if (state.replies == 0 && state.quietSince >= 0 && NSClock::monotonicNow() - state.quietSince >= kIdleConnectionLimit)
    manager->clearConnectionCache();
  const QByteArray method = current.HTTPMethod().toLatin1();
  // HEAD goes as Qt's own head operation: as a custom verb Qt would wait for the body the
  // answer's Content-Length announces, which never comes. (It has no body that could stop a
  // resend; a HEAD changes nothing.)
  if (method == "HEAD") {
    reply = manager->head(request);
  } else {
    auto *body = current.HTTPBodyStream() ? new SingleSendBody(current.HTTPBodyStream())
                                          : new SingleSendBody(current.HTTPBody());
    streamBody = dynamic_cast<NSInputStreamBodyDevice *>(current.HTTPBodyStream().get());
    bodyBytesSent = 0;
    // Qt's tunnel through the proxy would hold whatever of a streamed body its peer has not
    // taken yet; a tunnel of our own reads the body only as the connection takes it.
    const auto [proxyHost, proxyPort] = currentProxy();
    if (current.HTTPBodyStream() && isHTTPS(request.url()) && !proxyHost.isEmpty())
      reply = new platform::TunnelledUploadReply(request, method, body, proxyHost, proxyPort, manager->cookieJar(),
                                                 manager);
    else
      reply = manager->sendCustomRequest(request, method, body);
    body->setParent(reply);
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, body, [body] { body->noteNewConnection(); });
  }
  reply->setReadBufferSize(kReadAhead);
  ++state.replies;
  QObject::connect(reply, &QObject::destroyed, manager, [&state] {
    if (--state.replies == 0) state.quietSince = NSClock::monotonicNow();
  });
  QNetworkReply *r = reply;
  replySignals = {
      QObject::connect(r, &QNetworkReply::metaDataChanged, r, [this] { onHeaders(); }),
      QObject::connect(r, &QNetworkReply::readyRead, r, [this] { onData(); }),
      QObject::connect(r, &QNetworkReply::finished, r, [this, r] { onFinished(r); }),
      QObject::connect(r, &QNetworkReply::uploadProgress, r,
                       [this](qint64 sent, qint64 total) { onUploadProgress(sent, total); }),
  };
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
    fail(transportError(NSURLErrorTimedOut, current.URL(), QString()));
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
    const QUrl target = reply->url().resolved(QUrl(location));
    next.setURL(platform::urlFromQUrl(target));
    // Credentials the caller set are for its origin only; stored cookies follow their own scope.
    if (!sameOrigin(reply->url(), target)) {
      next.setValueForHTTPHeaderField({}, QStringLiteral("Authorization"));
      next.setValueForHTTPHeaderField({}, QStringLiteral("Cookie"));
    }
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
      if (auto refused = redirectRefusal(reply->url(), chosen->URL())) {
        fail(refused);
        return;
      }
      ++redirects;
      dropReply();
      current = *chosen;
      send();
      return;
    }
  }
  const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed();
  decodedBody = !coding.isEmpty() && coding.compare("identity", Qt::CaseInsensitive) != 0;
  const auto *stored = revalidating ? dynamic_cast<const NSHTTPURLResponse *>(revalidating->response().get()) : nullptr;
  if (stored && http->statusCode() == 304) {
    notModified = true;
    response = revalidatedResponse(*stored, *http);
  } else {
    response = http;
    if (storeIn &&
        (!platform::isResponseStorable(current, *http) ||
         http->expectedContentLength() > (long long)std::max(storeIn->memoryCapacity(), storeIn->diskCapacity())))
      storeIn.reset();
  }
  if (auto d = callee()) d->didReceiveResponse(self, response);
}

void NSURLConnection::Impl::onData() {
  if (done || !reply) return;
  if (!response) onHeaders();
  if (done || !reply || !response) return;
  // A body Qt decodes does not count what it holds: it is read to its end. One as sent is read
  // as counted, and each read that empties Qt's buffer tells its HTTP thread the read-ahead has
  // room again.
  QList<QByteArray> pieces;
  if (decodedBody) {
    pieces.append(reply->readAll());
  } else if (const auto taker = delegate.lock(); taker && taker->takesDataPieces()) {
    // Qt's TLS layer passes a body on in pieces of 4 KiB, and a read of exactly the piece Qt
    // holds next takes it without a copy.
    for (qint64 left = reply->bytesAvailable(); left > 0;) {
      QByteArray piece = reply->read(std::min(left, kBodyPiece));
      if (piece.isEmpty()) break;
      left -= piece.size();
      pieces.append(std::move(piece));
    }
  } else {
    pieces.append(reply->read(reply->bytesAvailable())); // no copy when Qt holds it in one piece
  }
  qsizetype size = 0;
  for (const QByteArray &piece : pieces)
    size += piece.size();
  if (size == 0) return;
  restartTimeout();
  if (notModified) return; // the stored body answers
  if (storeIn) {
    for (const QByteArray &piece : pieces)
      storedBody += piece;
    if (storedBody.size() > (long long)std::max(storeIn->memoryCapacity(), storeIn->diskCapacity())) {
      storeIn.reset();
      storedBody.clear();
    }
  }
  auto keep = self;
  if (auto d = callee()) d->didReceiveDataPieces(self, pieces);
}

void NSURLConnection::Impl::onUploadProgress(long long sent, long long total) {
  restartTimeout();
  if (done || sent <= bodyBytesSent) return;
  const long long written = sent - bodyBytesSent;
  bodyBytesSent = sent;
  auto keep = self;
  if (auto d = std::dynamic_pointer_cast<NSURLConnectionUploadDelegate>(callee()))
    d->didSendBodyData(self, written, sent, total);
}

void NSURLConnection::Impl::onFinished(QNetworkReply *finished) {
  if (done || finished != reply) return;
  auto keep = self;
  if (streamBody && streamBody->failure()) {
    fail(streamBody->failure());
    return;
  }
  const auto error = reply->error();
  // Qt reports an HTTP 400 as a protocol error; with a status line it is an answer all the same.
  const bool answered400 = error == QNetworkReply::ProtocolInvalidOperationError &&
                           reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
  if (isTransportError(reply) && !answered400) {
    fail(transportError(urlErrorCode(error), current.URL(), reply->errorString()));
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
  if (notModified) {
    if (auto d = callee(); d && !revalidating->data().isEmpty()) d->didReceiveData(self, revalidating->data());
    if (done) return;
  }
  storeAnswer();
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
  for (const auto &connection : replySignals)
    QObject::disconnect(connection);
  replySignals.clear();
  // Stopped by its deletion, not by abort(): the transfer's own failure (an error status, the
  // closed connection) may already be on its way to the reply, and would then be a second error of
  // an aborted reply, which Qt reports as a fault.
  // Not deleted inside its own signal: on the next turn of its thread's loop. A reply of our
  // own has no manager to ask; it goes with the manager that parents it all the same.
  if (!r->manager())
    r->deleteLater();
  else
    QTimer::singleShot(0, r->manager(), [r] { delete r; });
}

void NSURLConnection::Impl::end() {
  dropReply();
  if (auto claimed = std::move(protocol)) claimed->stopLoading();
  if (timeout) {
    timeout->invalidate();
    timeout.reset();
  }
  if (runLoop) runLoop->removeSource();
  self.reset(); // may be the last reference: callers hold their own while they finish
}

namespace platform {

URLResponseCollector::URLResponseCollector() = default;

URLResponseCollector::~URLResponseCollector() { discardFile(); }

void URLResponseCollector::start(const std::shared_ptr<URLResponseCollector> &collector, const NSURLRequest &request) {
  collector->m_connection = NSURLConnection::connectionWithRequest(request, collector);
}

void URLResponseCollector::cancel() {
  if (m_connection) m_connection->cancel();
  m_connection.reset();
  done = nullptr;
  data.clear();
  discardFile();
}

std::optional<NSURLRequest> URLResponseCollector::willSendRequest(const NSURLConnectionPtr &,
                                                                  const NSURLRequest &request,
                                                                  const NSURLResponsePtr &redirectResponse) {
  if (!redirect) return request;
  return redirect(request, redirectResponse);
}

void URLResponseCollector::didReceiveResponse(const NSURLConnectionPtr &connection, const NSURLResponsePtr &r) {
  response = r;
  data.clear();
  received = 0;
  if (toFile) {
    auto file =
        std::make_unique<QTemporaryFile>(NSTemporaryDirectory() + QStringLiteral("CFNetworkDownload_XXXXXX.tmp"));
    file->setAutoRemove(false);
    if (!file->open()) {
      qWarning("Download of %s could not be stored: %s", qPrintable(r->URL().absoluteString()),
               qPrintable(file->errorString()));
      stop(connection, urlError(NSURLErrorCannotCreateFile, r->URL(), file->errorString()));
      return;
    }
    filePath = file->fileName();
    m_file = std::move(file);
  } else if (r->expectedContentLength() > maximumLength) {
    stop(connection, urlError(NSURLErrorDataLengthExceedsMaximum, r->URL(), "resource exceeds maximum size"));
  }
}

void URLResponseCollector::didReceiveData(const NSURLConnectionPtr &connection, const QByteArray &d) {
  received += d.size();
  if (m_file) {
    // Flushed piece by piece: what arrived is in the file, not in a buffer.
    if (m_file->write(d) != d.size() || !m_file->flush()) {
      qWarning("Download of %s could not be stored: %s", qPrintable(response->URL().absoluteString()),
               qPrintable(m_file->errorString()));
      stop(connection, urlError(NSURLErrorCannotWriteToFile, response->URL(), m_file->errorString()));
    }
  } else if (!toFile) {
    if (received > maximumLength)
      stop(connection, urlError(NSURLErrorDataLengthExceedsMaximum, response->URL(), "resource exceeds maximum size"));
    else
      data += d;
  }
}

void URLResponseCollector::connectionDidFinishLoading(const NSURLConnectionPtr &connection) {
  if (m_file) {
    if (!m_file->flush()) {
      qWarning("Download of %s could not be stored: %s", qPrintable(response->URL().absoluteString()),
               qPrintable(m_file->errorString()));
      stop(connection, urlError(NSURLErrorCannotWriteToFile, response->URL(), m_file->errorString()));
      return;
    }
    m_file->close();
    m_file.reset(); // the file is the receiver's now
  }
  complete();
}

void URLResponseCollector::didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &e) {
  error = e;
  data.clear();
  discardFile();
  complete();
}

void URLResponseCollector::stop(const NSURLConnectionPtr &connection, const NSErrorPtr &e) {
  connection->cancel();
  didFailWithError(connection, e);
}

// The handler may hold the collector itself: it is let go of once it has run.
void URLResponseCollector::complete() {
  m_connection.reset();
  auto handler = std::move(done);
  done = nullptr;
  if (handler) handler(*this);
}

void URLResponseCollector::discardFile() {
  if (!m_file) return;
  m_file->remove();
  m_file.reset();
  filePath.clear();
}

} // namespace platform

long long NSURLConnection::maximumBufferedBodyLength() { return maximumBuffered; }

void NSURLConnection::setMaximumBufferedBodyLength(long long bytes) { maximumBuffered = bytes; }

QByteArray NSURLConnection::sendSynchronousRequest(const NSURLRequest &request, NSURLResponsePtr *response,
                                                   NSErrorPtr *error) {
  return sendSynchronousRequest(request, response, error, maximumBufferedBodyLength());
}

QByteArray NSURLConnection::sendSynchronousRequest(const NSURLRequest &request, NSURLResponsePtr *response,
                                                   NSErrorPtr *error, long long maximumLength) {
  auto collector = std::make_shared<platform::URLResponseCollector>();
  collector->maximumLength = std::min(maximumLength, maximumBufferedBodyLength());
  std::binary_semaphore finished(0);
  collector->done = [&finished](platform::URLResponseCollector &) { finished.release(); };
  platform::performOnURLLoadingThread(
      [request, collector] { platform::URLResponseCollector::start(collector, request); });
  platform::PoolWait poolWait;
  finished.acquire();
  if (response) *response = collector->response;
  NSSetError(error, collector->error);
  return collector->data;
}

void NSURLConnection::sendAsynchronousRequest(const NSURLRequest &request,
                                              const std::shared_ptr<NSOperationQueue> &queue,
                                              CompletionHandler handler) {
  auto collector = std::make_shared<platform::URLResponseCollector>();
  collector->maximumLength = maximumBufferedBodyLength();
  collector->done = [collector, queue, handler = std::move(handler)](platform::URLResponseCollector &c) mutable {
    auto response = c.response;
    auto data = c.data;
    auto error = c.error;
    auto run = [handler, response, data, error] { handler(response, data, error); };
    if (queue)
      queue->addOperationWithBlock(run);
    else
      run();
  };
  platform::performOnURLLoadingThread(
      [request, collector] { platform::URLResponseCollector::start(collector, request); });
}

#include "HTTPMediaRelay.h"

#include "AVFoundation/QtMultimediaBackend.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSTimer.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLError.h"
#include "Foundation/dispatch.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// A request head longer than this is no decoder's.
constexpr int kMaxHeadBytes = 16 << 10;

struct AskedRange {
  bool ranged = false;
  bool valid = true;
  long long from = 0;
  long long to = -1; // inclusive; -1: to the end
};

// "bytes=a-" or "bytes=a-b", the only forms a decoder asks for.
AskedRange HTTPMediaRelay_askedRange(const QByteArray &value) {
  AskedRange asked;
  if (value.isNull()) return asked;
  asked.ranged = true;
  static const QRegularExpression form(QStringLiteral("^\\s*bytes\\s*=\\s*(\\d{1,18})\\s*-\\s*(\\d{0,18})\\s*$"));
  const auto match = form.match(QString::fromLatin1(value));
  if (!match.hasMatch()) {
    asked.valid = false;
    return asked;
  }
  asked.from = match.captured(1).toLongLong();
  asked.to = match.captured(2).isEmpty() ? -1 : match.captured(2).toLongLong();
  asked.valid = asked.to < 0 || asked.to >= asked.from;
  return asked;
}

// "bytes a-b/total": a and total, or -1.
std::pair<long long, long long> HTTPMediaRelay_contentRange(const QString &header) {
  static const QRegularExpression form(QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+)\\s*$"));
  const auto match = form.match(header);
  if (!match.hasMatch()) return {-1, -1};
  return {match.captured(1).toLongLong(), match.captured(3).toLongLong()};
}

QByteArray HTTPMediaRelay_statusHead(int status) {
  const QByteArray reason = NSHTTPURLResponse::localizedStringForStatusCode(status).toLatin1();
  return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace

struct HTTPMediaRelay::Core : std::enable_shared_from_this<Core> {
  struct Exchange;

  Core(NSURL r, Events e) : remote(std::move(r)), events(std::move(e)) {
    QByteArray token(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(token.data()), token.size() / 4);
    path = '/' + token.toHex();
  }

  const NSURL remote;
  const Events events; // read on the main thread only
  QByteArray path;
  std::atomic<bool> closed{false};
  mutable std::mutex mutex;
  NSErrorPtr failure;

  // The URL loading thread's, from here on.
  QTcpServer *server = nullptr;
  QTimer *quiet = nullptr; // runs while bytes are owed and none arrive
  std::vector<std::shared_ptr<Exchange>> exchanges;
  bool ended = false;
  bool known = false; // the first answer has told the length and validator
  long long length = -1;
  QByteArray validator;
  QByteArray contentType;
  std::vector<std::pair<long long, long long>> passed; // [start, end), merged
  long long reported = 0;
  bool starved = false;
  long long fedSinceStarved = 0;

  template <class F> void post(F f) {
    dispatch_async(dispatch_get_main_queue(), [self = shared_from_this(), f = std::move(f)] {
      if (!self->closed) f(self->events);
    });
  }

  void listen();
  void end();
  void fail(const NSErrorPtr &error, Exchange *answering, int status);
  void remove(Exchange *exchange);
  void noteData(long long start, long long count, bool complete);
  void checkStarved();
  bool owed() const;
};

struct HTTPMediaRelay::Core::Exchange final : NSURLConnectionDelegate, std::enable_shared_from_this<Exchange> {
  Core *core = nullptr; // alive while the exchange is one of its exchanges
  QTcpSocket *socket = nullptr;
  QByteArray head;
  bool parsed = false;
  bool ranged = false;   // the decoder asked for a range
  long long from = 0;    // what it asked for
  long long to = -1;     // inclusive; -1 to the end
  long long next = 0;    // the next byte to pass on
  bool headWritten = false;
  bool done = false;
  NSURLConnectionPtr upstream;
  NSTimerPtr idle; // until the request head has come
  bool upstreamRanged = false;
  bool paused = false; // the decoder is behind: the load waits for it

  long long end() const { return to >= 0 ? std::min(to + 1, core->length) : core->length; }

  void onReadable() {
    if (parsed) return;
    head.append(socket->readAll());
    const qsizetype blank = head.indexOf("\r\n\r\n");
    if (blank < 0) {
      if (head.size() > kMaxHeadBytes) answerLocally(431);
      return;
    }
    parsed = true;
    stopIdleTimer();
    const QList<QByteArray> lines = head.left(blank).split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    if (request.size() != 3 || !request[2].startsWith("HTTP/1.")) return answerLocally(400);
    if (request[0] != "GET") return answerLocally(405);
    if (request[1] != core->path) return answerLocally(404);
    QByteArray rangeValue;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon > 0 && line.left(colon).trimmed().toLower() == "range") rangeValue = line.mid(colon + 1).trimmed();
    }
    const AskedRange asked = HTTPMediaRelay_askedRange(rangeValue);
    if (!asked.valid) return answerLocally(416);
    ranged = asked.ranged;
    from = next = asked.from;
    to = asked.to;
    if (core->known && from >= core->length && core->length > 0) return answerLocally(416);
    load();
  }

  void answerLocally(int status) {
    done = true;
    stopLoading();
    QByteArray answer = HTTPMediaRelay_statusHead(status);
    if (status == 416 && core->known)
      answer.replace("Content-Length", "Content-Range: bytes */" + QByteArray::number(core->length) + "\r\nContent-Length");
    socket->write(answer);
    socket->disconnectFromHost();
  }

  void load() {
    NSMutableURLRequest request(core->remote, NSURLRequestReloadIgnoringLocalCacheData, kRequestTimeout);
    request.setHTTPShouldHandleCookies(false);
    // Ranges count the bytes as stored.
    request.setValueForHTTPHeaderField(QStringLiteral("identity"), QStringLiteral("Accept-Encoding"));
    // From the start to the end is the whole file.
    upstreamRanged = next > 0 || to >= 0;
    if (upstreamRanged) {
      const QString last = to >= 0 ? QString::number(to) : QString();
      request.setValueForHTTPHeaderField(QStringLiteral("bytes=%1-%2").arg(next).arg(last), QStringLiteral("Range"));
      if (!core->validator.isEmpty())
        request.setValueForHTTPHeaderField(QString::fromUtf8(core->validator), QStringLiteral("If-Range"));
    }
    paused = false;
    upstream = NSURLConnection::connectionWithRequest(request, weak_from_this());
    core->checkStarved();
  }

  void stopLoading() {
    if (const auto running = std::exchange(upstream, nullptr)) running->cancel();
  }

  void stopIdleTimer() {
    if (const auto timer = std::exchange(idle, nullptr)) timer->invalidate();
  }

  void finish() {
    done = true;
    stopLoading();
    socket->disconnectFromHost();
  }

  void onWritten() {
    // The decoder caught up: the load goes on where it paused.
    if (paused && !done && socket->bytesToWrite() <= kMaxQueued / 4) load();
  }

  std::optional<NSURLRequest> willSendRequest(const NSURLConnectionPtr &, const NSURLRequest &request,
                                              const NSURLResponsePtr &) override {
    // The platform checks each hop as the first request; media stays on http(s).
    const QString scheme = request.URL().scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
    return request;
  }

  void didReceiveResponse(const NSURLConnectionPtr &, const NSURLResponsePtr &response) override {
    const auto self = shared_from_this();
    const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    const int status = http ? int(http->statusCode()) : 0;
    if (status < 200 || status > 299) {
      core->fail(platform::urlError(NSURLErrorBadServerResponse, core->remote,
                                    QStringLiteral("The media server answered %1").arg(status)),
                 this, status >= 400 ? status : 502);
      return;
    }
    long long start = 0;
    long long total = response->expectedContentLength();
    if (status == 206) std::tie(start, total) = HTTPMediaRelay_contentRange(http->valueForHTTPHeaderField("Content-Range"));
    const QString etag = http->valueForHTTPHeaderField(QStringLiteral("ETag"));
    // If-Range takes only a strong validator.
    const QByteArray validator = (!etag.isEmpty() && !etag.startsWith(QLatin1String("W/")))
                                     ? etag.toUtf8()
                                     : http->valueForHTTPHeaderField(QStringLiteral("Last-Modified")).toUtf8();
    if (!core->known) {
      if (total < 0 || (upstreamRanged && status != 206)) {
        core->fail(platform::urlError(NSURLErrorBadServerResponse, core->remote,
                                      QStringLiteral("The media server did not say how long the media is")),
                   this, 502);
        return;
      }
      core->known = true;
      core->length = total;
      core->validator = validator;
      // Passed on only as a plain type/subtype: nothing of the server's reaches the decoder's head.
      static const QRegularExpression plainType(QStringLiteral("^[a-z0-9.+_-]+/[a-z0-9.+_-]+$"));
      if (plainType.match(response->MIMEType()).hasMatch()) core->contentType = response->MIMEType().toLatin1();
    }
    // A whole answer to a range (If-Range did not hold), another length or validator: the file is
    // not the one the first answer described.
    const bool sameFile = total == core->length && (validator.isEmpty() || validator == core->validator) &&
                          (upstreamRanged ? status == 206 && start == next : start == 0);
    if (!sameFile) {
      core->fail(platform::urlError(NSURLErrorBadServerResponse, core->remote,
                                    QStringLiteral("The media changed on the server while it played")),
                 this, 502);
      return;
    }
    if (headWritten) return;
    headWritten = true;
    if (from >= core->length && core->length > 0) return answerLocally(416);
    QByteArray answer;
    if (ranged) {
      answer = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) + '-' +
               QByteArray::number(std::max(end() - 1, from)) + '/' + QByteArray::number(core->length) + "\r\n";
    } else {
      answer = "HTTP/1.1 200 OK\r\n";
    }
    if (!core->contentType.isEmpty()) answer += "Content-Type: " + core->contentType + "\r\n";
    answer += "Content-Length: " + QByteArray::number(std::max(end() - from, 0LL)) +
              "\r\nAccept-Ranges: bytes\r\nConnection: close\r\n\r\n";
    socket->write(answer);
    if (end() <= from) finish();
  }

  void didReceiveData(const NSURLConnectionPtr &, const QByteArray &data) override {
    const auto self = shared_from_this();
    if (done || !headWritten) return;
    const long long count = std::min<long long>(data.size(), end() - next);
    if (count <= 0) return;
    socket->write(data.constData(), count);
    const long long start = next;
    next += count;
    const bool complete = next >= end();
    core->noteData(start, count, complete);
    if (complete) {
      finish();
      return;
    }
    if (socket->bytesToWrite() > kMaxQueued) {
      // The load goes on with a range once the decoder has read most of what waits.
      paused = true;
      stopLoading();
    }
  }

  void connectionDidFinishLoading(const NSURLConnectionPtr &) override {
    const auto self = shared_from_this();
    upstream.reset();
    if (done || paused) return;
    if (headWritten && next >= end()) {
      finish();
      return;
    }
    core->fail(platform::urlError(NSURLErrorNetworkConnectionLost, core->remote,
                                  QStringLiteral("The media server ended its answer early")),
               this, 502);
  }

  void didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &error) override {
    const auto self = shared_from_this();
    upstream.reset();
    if (done || error->code() == NSURLErrorCancelled) return;
    core->fail(error, this, 502);
  }
};

void HTTPMediaRelay::Core::listen() {
  if (closed) return;
  server = new QTcpServer;
  quiet = new QTimer;
  quiet->setSingleShot(true);
  quiet->setInterval(kStarvedAfterMs);
  QObject::connect(quiet, &QTimer::timeout, quiet, [this] {
    if (ended) return;
    if (owed() && !starved) {
      starved = true;
      fedSinceStarved = 0;
      post([](const Events &e) {
        if (e.starved) e.starved(true);
      });
    } else if (starved && exchanges.empty()) {
      starved = false;
      post([](const Events &e) {
        if (e.starved) e.starved(false);
      });
    }
  });
  QObject::connect(server, &QTcpServer::newConnection, server, [this] {
    while (QTcpSocket *socket = server->nextPendingConnection()) {
      if (exchanges.size() >= kMaxConnections) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      // Its own, so that a last answer still goes out after the server has closed.
      socket->setParent(nullptr);
      auto exchange = std::make_shared<Exchange>();
      exchange->core = this;
      exchange->socket = socket;
      exchanges.push_back(exchange);
      Exchange *const e = exchange.get();
      // On this thread's run loop, so on the one clock.
      exchange->idle = NSTimer::scheduledTimerWithTimeInterval(
          kIdleTimeout, false, [this, weak = std::weak_ptr<Exchange>(exchange)](const NSTimerPtr &) {
            const auto quietOne = weak.lock();
            if (!quietOne || quietOne->parsed || ended) return;
            quietOne->socket->abort();
            remove(quietOne.get());
          });
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [e] { e->onReadable(); });
      QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [e] { e->onWritten(); });
      // The decoder hung up (a seek, or it has read enough): its load stops.
      QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, e] { remove(e); });
      if (socket->bytesAvailable() > 0) e->onReadable();
    }
  });
  if (!server->listen(QHostAddress::LocalHost, 0)) {
    fail(platform::urlError(NSURLErrorCannotConnectToHost, remote,
                            QStringLiteral("The media could not be relayed: %1").arg(server->errorString())),
         nullptr, 0);
    return;
  }
  QUrl local;
  local.setScheme(QStringLiteral("http"));
  local.setHost(QStringLiteral("127.0.0.1"));
  local.setPort(server->serverPort());
  local.setPath(QString::fromLatin1(path));
  post([local](const Events &e) {
    if (e.listening) e.listening(local);
  });
}

void HTTPMediaRelay::Core::end() {
  ended = true;
  for (const auto &e : exchanges) {
    e->done = true;
    e->stopLoading();
    e->stopIdleTimer();
    e->socket->disconnect();
    e->socket->abort();
    e->socket->deleteLater();
  }
  exchanges.clear();
  delete server;
  server = nullptr;
  delete quiet;
  quiet = nullptr;
}

void HTTPMediaRelay::Core::fail(const NSErrorPtr &error, Exchange *answering, int status) {
  if (ended) return;
  {
    std::lock_guard lock(mutex);
    failure = error;
  }
  NSLog(QStringLiteral("Media: relaying %@ failed: %@"), QtMultimediaBackend::loggable(remote),
        error->localizedDescription());
  // The failing request hears why; every other is dropped, and nothing more is asked.
  if (answering && !answering->headWritten) {
    answering->stopLoading();
    answering->done = true;
    answering->socket->write(HTTPMediaRelay_statusHead(status));
    QTcpSocket *const socket = answering->socket;
    socket->disconnect();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    std::erase_if(exchanges, [answering](const auto &e) { return e.get() == answering; });
  }
  // Said once nothing listens any more.
  end();
  post([error](const Events &e) {
    if (e.failed) e.failed(error);
  });
}

void HTTPMediaRelay::Core::remove(Exchange *exchange) {
  const auto it = std::find_if(exchanges.begin(), exchanges.end(), [exchange](const auto &e) { return e.get() == exchange; });
  if (it == exchanges.end()) return;
  const auto kept = *it;
  exchanges.erase(it);
  kept->done = true;
  kept->stopLoading();
  kept->stopIdleTimer();
  kept->socket->disconnect();
  kept->socket->deleteLater();
  checkStarved();
}

bool HTTPMediaRelay::Core::owed() const {
  return std::any_of(exchanges.begin(), exchanges.end(), [](const auto &e) {
    return e->parsed && !e->done && !e->paused && e->socket->bytesToWrite() == 0;
  });
}

void HTTPMediaRelay::Core::checkStarved() {
  if (quiet && !ended) quiet->start();
}

void HTTPMediaRelay::Core::noteData(long long start, long long count, bool complete) {
  // Merged into what has been passed on.
  long long s = start, e = start + count;
  std::vector<std::pair<long long, long long>> merged;
  for (const auto &[a, b] : passed) {
    if (b < s || a > e) {
      merged.emplace_back(a, b);
      continue;
    }
    s = std::min(s, a);
    e = std::max(e, b);
  }
  merged.emplace_back(s, e);
  passed = std::move(merged);
  long long contiguous = 0;
  for (const auto &[a, b] : passed)
    if (a == 0) contiguous = b;
  if (contiguous > reported) {
    reported = contiguous;
    post([contiguous, total = length](const Events &ev) {
      if (ev.progress) ev.progress(contiguous, total);
    });
  }
  if (starved) {
    fedSinceStarved += count;
    if (fedSinceStarved >= kFedAgainBytes || complete) {
      starved = false;
      post([](const Events &ev) {
        if (ev.starved) ev.starved(false);
      });
    }
  }
  checkStarved();
}

HTTPMediaRelay::HTTPMediaRelay(std::shared_ptr<Core> core) : m_core(std::move(core)) {}

HTTPMediaRelay::~HTTPMediaRelay() { close(); }

std::shared_ptr<HTTPMediaRelay> HTTPMediaRelay::open(NSURL remote, Events events) {
  auto core = std::make_shared<Core>(std::move(remote), std::move(events));
  platform::performOnURLLoadingThread([core] { core->listen(); });
  return std::shared_ptr<HTTPMediaRelay>(new HTTPMediaRelay(core));
}

void HTTPMediaRelay::close() {
  if (m_core->closed.exchange(true)) return;
  platform::performOnURLLoadingThread([core = m_core] { core->end(); });
}

NSErrorPtr HTTPMediaRelay::error() const {
  std::lock_guard lock(m_core->mutex);
  return m_core->failure;
}

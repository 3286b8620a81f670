#include "LoopbackHTTPServer.h"

#include "HTTPBodySink.h"

#include "Foundation/NSClock.h"
#include "Foundation/PerformQueue.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <optional>
#include <semaphore>

namespace lumora::test {

QByteArray HTTPRequestRecord::header(const QByteArray &name) const {
  for (const auto &[k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

QList<QPair<QByteArray, QByteArray>> HTTPRequestRecord::cookies() const {
  QList<QPair<QByteArray, QByteArray>> out;
  for (const auto &[k, v] : headers) {
    if (k.compare("Cookie", Qt::CaseInsensitive) != 0) continue;
    for (const QByteArray &pair : v.split(';')) {
      const QByteArray trimmed = pair.trimmed();
      if (trimmed.isEmpty()) continue;
      const qsizetype eq = trimmed.indexOf('=');
      if (eq < 0)
        out.append({trimmed, {}});
      else
        out.append({trimmed.left(eq).trimmed(), trimmed.mid(eq + 1).trimmed()});
    }
  }
  return out;
}

QByteArray HTTPRequestRecord::cookie(const QByteArray &name) const {
  for (const auto &[k, v] : cookies())
    if (k == name) return v;
  return {};
}

QString formValue(const QByteArray &encoded, const QString &name) {
  for (const QByteArray &pair : encoded.split('&')) {
    const qsizetype eq = pair.indexOf('=');
    auto decoded = [](QByteArray text) {
      return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
    };
    if (decoded(eq < 0 ? pair : pair.left(eq)) != name) continue;
    return eq < 0 ? QStringLiteral("") : decoded(pair.mid(eq + 1));
  }
  return {};
}

HTTPScriptedResponse HTTPScriptedResponse::text(int status, const QByteArray &body, const QByteArray &contentType) {
  HTTPScriptedResponse r;
  r.status = status;
  r.body = body;
  r.headers.append({"Content-Type", contentType});
  return r;
}

HTTPScriptedResponse json(int status, const QVariant &value) {
  return HTTPScriptedResponse::text(status, QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact),
                                    "application/json");
}

HTTPScriptedResponse noContent() { return HTTPScriptedResponse::text(204, QByteArray(), "text/plain"); }

bool fail(QString *error, const QString &message) {
  if (error) *error = message;
  return false;
}

QByteArray generatedBody(long long offset, long long length) {
  // Lines of 64 bytes, each ending in its own line number: an offset error shows in the text.
  QByteArray out;
  out.reserve(qsizetype(length));
  for (long long i = offset; i < offset + length;) {
    const long long line = i / 64;
    QByteArray text = QByteArray::number(line).rightJustified(63, '.') + '\n';
    const qsizetype from = qsizetype(i % 64);
    const qsizetype n = qsizetype(std::min<long long>(64 - from, offset + length - i));
    out.append(text.constData() + from, n);
    i += n;
  }
  return out;
}

QString testTLSPath(const char *name) { return QStringLiteral(LUMORA_FIXTURE_TLS "/") + QLatin1String(name); }

QByteArray readTestTLSFile(const char *name) {
  QFile file(testTLSPath(name));
  if (!file.open(QIODevice::ReadOnly))
    qFatal("test TLS: cannot read %s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
  return file.readAll();
}

namespace {

// Generated bodies are written in pieces of this size while the socket holds less than two.
constexpr qsizetype kPiece = 64 * 1024;
// A request head longer than this is refused with 431, whether it ended or not.
constexpr qsizetype kMaximumHead = 64 * 1024;
// A request body longer than this, announced or chunked, is refused with 413.
constexpr long long kMaximumBody = 64LL * 1024 * 1024;
// A chunk-size line (with its extensions) is short; a longer one is not HTTP.
constexpr qsizetype kMaximumChunkLine = 1024;

// Accepts connections as TLS-capable sockets that speak plain HTTP until a CONNECT asks for a
// tunnel, in which the server side of the handshake starts.
class TunnelServer final : public QTcpServer {
public:
  explicit TunnelServer(QSslConfiguration configuration) : m_configuration(std::move(configuration)) {}

protected:
  void incomingConnection(qintptr descriptor) override {
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
    socket->setSslConfiguration(m_configuration);
    addPendingConnection(socket);
  }

private:
  QSslConfiguration m_configuration;
};

QSslConfiguration serverConfiguration(const QSslCertificate &certificate, const QSslKey &key) {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(certificate);
  configuration.setPrivateKey(key);
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  return configuration;
}

// "host" or "host:port" (an IPv6 literal in brackets) without the port, lower case.
QString hostWithoutPort(const QByteArray &authority) {
  QByteArray host = authority.trimmed();
  if (host.startsWith('[')) {
    const qsizetype close = host.indexOf(']');
    host = close > 0 ? host.mid(1, close - 1) : host;
  } else if (const qsizetype colon = host.lastIndexOf(':'); colon >= 0) {
    host.truncate(colon);
  }
  return QString::fromLatin1(host).toLower();
}

enum class Chunked { Incomplete, Done, Malformed, TooLarge };

// Decodes a chunked body that starts at `from` in `data` into `body`; on Done, `end` is where the
// message ends (after any trailer fields, which are dropped).
Chunked decodeChunked(const QByteArray &data, qsizetype from, QByteArray *body, qsizetype *end) {
  body->clear();
  qsizetype at = from;
  for (;;) {
    const qsizetype eol = data.indexOf("\r\n", at);
    if (eol < 0) return data.size() - at > kMaximumChunkLine ? Chunked::Malformed : Chunked::Incomplete;
    if (eol - at > kMaximumChunkLine) return Chunked::Malformed;
    QByteArray sizeText = data.mid(at, eol - at);
    if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0) sizeText.truncate(semicolon);
    sizeText = sizeText.trimmed();
    if (sizeText.isEmpty() || sizeText.size() > 15) return Chunked::Malformed;
    for (const char c : sizeText)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return Chunked::Malformed;
    const long long size = sizeText.toLongLong(nullptr, 16);
    if (body->size() + size > kMaximumBody) return Chunked::TooLarge;
    at = eol + 2;
    if (size == 0) {
      for (;;) { // trailer fields up to an empty line
        const qsizetype line = data.indexOf("\r\n", at);
        if (line < 0) return data.size() - at > kMaximumHead ? Chunked::TooLarge : Chunked::Incomplete;
        if (line == at) {
          *end = line + 2;
          return Chunked::Done;
        }
        at = line + 2;
      }
    }
    if (data.size() < at + size + 2) return Chunked::Incomplete;
    if (data.mid(at + qsizetype(size), 2) != "\r\n") return Chunked::Malformed;
    body->append(data.constData() + at, qsizetype(size));
    at += qsizetype(size) + 2;
  }
}

QByteArray reasonPhrase(int status) {
  switch (status) {
  case 200: return "OK";
  case 201: return "Created";
  case 202: return "Accepted";
  case 204: return "No Content";
  case 301: return "Moved Permanently";
  case 302: return "Found";
  case 304: return "Not Modified";
  case 307: return "Temporary Redirect";
  case 400: return "Bad Request";
  case 401: return "Unauthorized";
  case 403: return "Forbidden";
  case 404: return "Not Found";
  case 413: return "Content Too Large";
  case 431: return "Request Header Fields Too Large";
  case 500: return "Internal Server Error";
  case 501: return "Not Implemented";
  case 503: return "Service Unavailable";
  default: return "Status";
  }
}

} // namespace

namespace {

// Sink factories by server: kept here so that the server's own header stays as it is.
struct LoopbackHTTPServer_Sinks {
  std::mutex mutex;
  std::map<const LoopbackHTTPServer *, HTTPBodySinkFactory> factories;
};

LoopbackHTTPServer_Sinks &LoopbackHTTPServer_sinks() {
  static auto *sinks = new LoopbackHTTPServer_Sinks;
  return *sinks;
}

HTTPBodySinkFactory LoopbackHTTPServer_sinkFactory(const LoopbackHTTPServer *server) {
  auto &sinks = LoopbackHTTPServer_sinks();
  std::lock_guard lock(sinks.mutex);
  const auto it = sinks.factories.find(server);
  return it == sinks.factories.end() ? HTTPBodySinkFactory() : it->second;
}

} // namespace

void setHTTPBodySinkFactory(LoopbackHTTPServer &server, HTTPBodySinkFactory factory) {
  auto &sinks = LoopbackHTTPServer_sinks();
  std::lock_guard lock(sinks.mutex);
  sinks.factories[&server] = std::move(factory);
}

QVariantMap streamedBody(const HTTPRequestRecord &request) {
  if (!request.header("X-Fixture-Streamed-Body").isEmpty())
    return QJsonDocument::fromJson(request.body).object().toVariantMap();
  return {};
}

struct LoopbackHTTPServer::Impl {
  const LoopbackHTTPServer *owner = nullptr;
  struct Script {
    std::vector<HTTPScriptedResponse> responses;
    size_t next = 0;
    Handler handler;
  };

  mutable std::mutex mutex;
  std::map<std::pair<QByteArray, QString>, Script> scripts;
  Handler fallback;
  std::vector<HTTPRequestRecord> records;
  int pending = 0;
  std::atomic<long long> bodyBytes{0};

  QThread thread;
  QTcpServer *server = nullptr;              // lives on `thread`
  platform::PerformQueue *mailbox = nullptr; // work for `thread`
  std::optional<ForwardProxy> proxy;

  // A body written as its socket drains.
  struct Stream {
    QPointer<QTcpSocket> socket;
    HTTPScriptedResponse response;
    long long length = 0;
    long long sent = 0;
    bool ended = false;
  };
  std::vector<std::shared_ptr<Stream>> held; // server thread only
  NSClock::Token clockObserver = 0;

  struct Delayed {
    QPointer<QTcpSocket> socket;
    HTTPScriptedResponse response;
    double deadline;
    bool head;
  };
  std::vector<Delayed> delayed; // touched on the server thread only

  HTTPScriptedResponse answer(const HTTPRequestRecord &req) {
    std::unique_lock lock(mutex);
    records.push_back(req);
    for (const QByteArray &m : {req.method, QByteArray("*")}) {
      auto it = scripts.find({m, req.path});
      if (it == scripts.end()) continue;
      Script &s = it->second;
      if (s.handler) {
        Handler h = s.handler;
        lock.unlock();
        return h(req);
      }
      if (s.responses.empty()) break;
      HTTPScriptedResponse r = s.responses[std::min(s.next, s.responses.size() - 1)];
      if (s.next < s.responses.size()) ++s.next;
      return r;
    }
    Handler fb = fallback;
    lock.unlock();
    if (fb) return fb(req);
    return HTTPScriptedResponse::text(404, "not found");
  }

  void adjustPending(int delta) {
    std::lock_guard lock(mutex);
    pending += delta;
  }

  void send(QTcpSocket *socket, const HTTPScriptedResponse &r, bool head) {
    if (!socket) {
      adjustPending(-1);
      return;
    }
    if (r.dropConnection) {
      socket->abort();
      socket->deleteLater();
      adjustPending(-1);
      return;
    }
    const long long length = r.generatedLength >= 0 ? r.generatedLength : r.body.size();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
    bool hasLength = r.closeDelimited;
    for (const auto &[k, v] : r.headers) {
      if (k.compare("Content-Length", Qt::CaseInsensitive) == 0) hasLength = true;
      out += k + ": " + v + "\r\n";
    }
    if (!hasLength) out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (r.closeDelimited) out += "Connection: close\r\n";
    out += "\r\n";
    if (head) {
      socket->write(out);
      adjustPending(-1);
      return;
    }
    if (r.generatedLength >= 0 || r.holdBodyAt >= 0) {
      socket->write(out);
      auto stream = std::make_shared<Stream>();
      stream->socket = socket;
      stream->response = r;
      stream->length = length;
      QObject::connect(socket, &QIODevice::bytesWritten, socket, [this, stream] { pump(stream); });
      QObject::connect(socket, &QObject::destroyed, server, [this, stream] { endStream(*stream); });
      pump(stream);
      return;
    }
    QByteArray body = r.body;
    if (r.truncateBodyAt >= 0) {
      body.truncate(r.truncateBodyAt);
      // Headers and body in one write: two small writes would meet the peer's delayed ACK.
      socket->write(out + body);
      bodyBytes += body.size();
      socket->flush();
      socket->disconnectFromHost();
      adjustPending(-1);
      return;
    }
    if (r.chunkSize <= 0 || body.size() <= r.chunkSize) {
      socket->write(out + body);
      bodyBytes += body.size();
      adjustPending(-1);
      if (r.closeDelimited) socket->disconnectFromHost();
      return;
    }
    socket->write(out);
    sendChunks(QPointer<QTcpSocket>(socket), body, r.chunkSize, r.chunkIntervalMs);
  }

  void pump(const std::shared_ptr<Stream> &stream) {
    QTcpSocket *socket = stream->socket;
    if (!socket || stream->ended) return;
    const HTTPScriptedResponse &r = stream->response;
    const long long stop = r.holdBodyAt >= 0 ? std::min(r.holdBodyAt, stream->length) : stream->length;
    while (stream->sent < stop && socket->bytesToWrite() < 2 * kPiece) {
      const qsizetype n = qsizetype(std::min<long long>(kPiece, stop - stream->sent));
      const QByteArray piece = r.generatedLength >= 0 ? generatedBody(r.generatedOffset + stream->sent, n)
                                                      : r.body.mid(qsizetype(stream->sent), n);
      socket->write(piece);
      stream->sent += n;
      bodyBytes += n;
    }
    if (stream->sent < stream->length) {
      if (stream->sent == stop && std::find(held.begin(), held.end(), stream) == held.end()) held.push_back(stream);
      return;
    }
    endStream(*stream);
    if (r.closeDelimited) socket->disconnectFromHost();
  }

  void endStream(Stream &stream) {
    if (stream.ended) return;
    stream.ended = true;
    adjustPending(-1);
  }

  void releaseHeld() {
    const auto streams = std::move(held);
    held.clear();
    for (const auto &stream : streams) {
      stream->response.holdBodyAt = -1;
      pump(stream);
    }
  }

  void sendChunks(QPointer<QTcpSocket> socket, QByteArray rest, int size, int intervalMs) {
    if (!socket) {
      adjustPending(-1);
      return;
    }
    socket->write(rest.left(size));
    bodyBytes += std::min<qsizetype>(size, rest.size());
    rest.remove(0, size);
    if (rest.isEmpty()) {
      adjustPending(-1);
      return;
    }
    QTimer::singleShot(intervalMs, socket,
                       [this, socket, rest, size, intervalMs] { sendChunks(socket, rest, size, intervalMs); });
  }

  void releaseDue() {
    const double now = NSClock::monotonicNow();
    std::vector<Delayed> due;
    for (auto it = delayed.begin(); it != delayed.end();) {
      if (it->deadline <= now) {
        due.push_back(*it);
        it = delayed.erase(it);
      } else {
        ++it;
      }
    }
    for (auto &d : due)
      send(d.socket, d.response, d.head);
  }

  void handle(QTcpSocket *socket, const HTTPRequestRecord &req) {
    HTTPScriptedResponse r = answer(req);
    const bool head = req.method == "HEAD";
    adjustPending(1);
    if (r.delay <= 0) {
      send(socket, r, head);
    } else if (NSClock::isVirtual()) {
      delayed.push_back({QPointer<QTcpSocket>(socket), r, NSClock::monotonicNow() + r.delay, head});
    } else {
      QPointer<QTcpSocket> s(socket);
      QTimer::singleShot(int(r.delay * 1000), server, [this, s, r, head] { send(s, r, head); });
    }
  }

  // A tunnel ends here: its requests are answered as if they had reached the named host.
  void openTunnel(QTcpSocket *socket, const QByteArray &authority) {
    auto *tls = qobject_cast<QSslSocket *>(socket);
    if (!tls || tls->isEncrypted()) {
      socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      socket->disconnectFromHost();
      return;
    }
    connections[socket].tunnelHost = hostWithoutPort(authority);
    socket->write("HTTP/1.1 200 Connection Established\r\n\r\n");
    tls->startServerEncryption();
  }

  struct Connection;

  // A request the server will not take: its status, and the connection closes after it.
  void refuse(QTcpSocket *socket, Connection &connection, int status) {
    connection.buffer.clear();
    connection.refused = true;
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
  }

  void readFrom(QTcpSocket *socket) {
    Connection &connection = connections[socket];
    connection.lastActivity = NSClock::monotonicNow();
    QByteArray &buffer = connection.buffer;
    if (connection.refused) {
      (void)socket->readAll(); // what follows a refused request is not read
      return;
    }
    buffer += socket->readAll();
    if (connection.sink && !feedSink(socket, connection)) return;
    for (;;) {
      const qsizetype end = buffer.indexOf("\r\n\r\n");
      if ((end < 0 && buffer.size() > kMaximumHead) || end + 4 > kMaximumHead) return refuse(socket, connection, 431);
      if (end < 0) return;
      const QList<QByteArray> lines = buffer.left(end).split('\n');
      if (lines.isEmpty()) return;
      const QList<QByteArray> requestLine = lines[0].trimmed().split(' ');
      if (requestLine.size() < 2) {
        socket->abort();
        return;
      }
      HTTPRequestRecord req;
      req.method = requestLine[0];
      req.target = requestLine[1];
      std::optional<long long> length;
      bool badLength = false;
      QByteArray transferEncoding;
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray k = line.left(colon).trimmed(), v = line.mid(colon + 1).trimmed();
        req.headers.append({k, v});
        if (k.compare("Content-Length", Qt::CaseInsensitive) == 0) {
          bool ok = false;
          const long long n = v.toLongLong(&ok);
          badLength = badLength || !ok || n < 0 || (length && *length != n);
          length = n;
        } else if (k.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
          transferEncoding = v.toLower();
        }
      }
      // Both framings at once, or a length that is no number, could be read two ways: refused.
      if (badLength || (length && !transferEncoding.isEmpty())) return refuse(socket, connection, 400);
      if (!transferEncoding.isEmpty() && transferEncoding != "chunked") return refuse(socket, connection, 501);
      if (proxy && req.method == "CONNECT") {
        if (length.value_or(0) > kMaximumBody) return refuse(socket, connection, 413);
        buffer.remove(0, end + 4);
        openTunnel(socket, req.target);
        return;
      }
      describeTarget(socket, connection, req);
      if (length.value_or(0) > 0) {
        const HTTPBodySinkFactory factory = LoopbackHTTPServer_sinkFactory(owner);
        if (auto sink = factory ? factory(req) : nullptr) {
          buffer.remove(0, end + 4);
          connection.sink = std::move(sink);
          connection.sinkRequest = std::move(req);
          connection.sinkRemaining = *length;
          if (!feedSink(socket, connection)) return;
          continue;
        }
      }
      if (length.value_or(0) > kMaximumBody) return refuse(socket, connection, 413);
      qsizetype messageEnd = 0;
      if (transferEncoding == "chunked") {
        switch (decodeChunked(buffer, end + 4, &req.body, &messageEnd)) {
        case Chunked::Incomplete: return;
        case Chunked::Malformed: return refuse(socket, connection, 400);
        case Chunked::TooLarge: return refuse(socket, connection, 413);
        case Chunked::Done: break;
        }
      } else {
        const long long bodyLength = length.value_or(0);
        if (buffer.size() < end + 4 + bodyLength) return;
        req.body = buffer.mid(end + 4, qsizetype(bodyLength));
        messageEnd = end + 4 + qsizetype(bodyLength);
      }
      buffer.remove(0, messageEnd);
      handle(socket, req);
      if (socket->state() != QAbstractSocket::ConnectedState) return;
    }
  }

  // Path, query, host and encryption of a request whose head has been read.
  void describeTarget(QTcpSocket *socket, Connection &connection, HTTPRequestRecord &req) {
    const bool absolute = req.target.startsWith("http://") || req.target.startsWith("https://");
    const QUrl u(absolute ? QString::fromLatin1(req.target)
                          : QStringLiteral("http://127.0.0.1") + QString::fromLatin1(req.target));
    req.path = u.path();
    req.query = u.query();
    if (!connection.tunnelHost.isEmpty())
      req.host = connection.tunnelHost;
    else if (absolute)
      req.host = u.host().toLower();
    else
      req.host = hostWithoutPort(req.header("Host"));
    auto *tls = qobject_cast<QSslSocket *>(socket);
    req.tls = tls && tls->isEncrypted();
    req.earlierOnConnection = connection.requests++;
  }

  // Hands what arrived of a sunk body to its sink: true once the body has ended and been
  // answered (the buffer then holds what follows it).
  bool feedSink(QTcpSocket *socket, Connection &connection) {
    QByteArray &buffer = connection.buffer;
    const qsizetype n = qsizetype(std::min<long long>(buffer.size(), connection.sinkRemaining));
    if (n > 0) {
      connection.sink->consume(buffer.constData(), n);
      buffer.remove(0, n);
      connection.sinkRemaining -= n;
    }
    if (connection.sinkRemaining > 0) return false;
    HTTPRequestRecord req = std::move(connection.sinkRequest);
    req.body = QJsonDocument(QJsonObject::fromVariantMap(connection.sink->finish())).toJson(QJsonDocument::Compact);
    req.headers.append(qMakePair(QByteArray("X-Fixture-Streamed-Body"), QByteArray("1")));
    connection.sink.reset();
    connection.sinkRequest = {};
    handle(socket, req);
    return socket->state() == QAbstractSocket::ConnectedState;
  }

  // Closes connections that have been quiet for the idle time-out, on the server's clock (the
  // virtual one when in use), unless an answer for them is still on its way.
  void closeIdle() {
    const double timeout = idleTimeout.load();
    if (timeout <= 0) return;
    const double now = NSClock::monotonicNow();
    std::vector<QTcpSocket *> quiet;
    for (auto &[socket, connection] : connections) {
      if (now - connection.lastActivity < timeout || socket->bytesToWrite() > 0) continue;
      const bool waiting =
          std::any_of(delayed.begin(), delayed.end(), [s = socket](const Delayed &d) { return d.socket == s; }) ||
          std::any_of(held.begin(), held.end(), [s = socket](const auto &h) { return h->socket == s; });
      if (!waiting) quiet.push_back(socket);
    }
    for (QTcpSocket *socket : quiet)
      socket->disconnectFromHost();
  }

  struct Connection {
    QByteArray buffer;
    QString tunnelHost; // once a CONNECT opened a tunnel
    double lastActivity = NSClock::monotonicNow();
    bool refused = false; // answered with an error and closing
    int requests = 0;
    // A body going to a sink: the request's head and the bytes still to come.
    std::shared_ptr<HTTPBodySink> sink;
    HTTPRequestRecord sinkRequest;
    long long sinkRemaining = 0;
  };
  std::atomic<double> idleTimeout{0};
  QTimer *idleTimer = nullptr;                    // on `thread`, while a time-out is set
  std::map<QTcpSocket *, Connection> connections; // server thread only
};

// The HTTPS server's self-signed certificate (a CA limited to 127.0.0.1 and localhost, 2000 to
// 2120) and its key: a test secret, never trusted outside the tests that ask for it.
QSslCertificate LoopbackHTTPServer::certificate() {
  static const QSslCertificate certificate(readTestTLSFile("loopback.pem"));
  return certificate;
}

LoopbackHTTPServer::LoopbackHTTPServer(Scheme scheme) : d(std::make_unique<Impl>()), m_scheme(scheme) {
  d->owner = this;
  start(0);
}

LoopbackHTTPServer::LoopbackHTTPServer(const ForwardProxy &proxy, quint16 port)
    : d(std::make_unique<Impl>()), m_scheme(Scheme::HTTP) {
  d->owner = this;
  d->proxy = proxy;
  start(port);
}

void LoopbackHTTPServer::start(quint16 port) {
  d->thread.setObjectName(QStringLiteral("loopback-http"));
  d->thread.start();
  std::binary_semaphore ready(0);
  d->mailbox = new platform::PerformQueue;
  d->mailbox->moveToThread(&d->thread);
  d->mailbox->post([this, &ready, port] {
    if (d->proxy) {
      d->server = new TunnelServer(serverConfiguration(d->proxy->certificate, d->proxy->privateKey));
    } else if (m_scheme == Scheme::HTTPS) {
      auto *tls = new QSslServer;
      tls->setSslConfiguration(
          serverConfiguration(certificate(), QSslKey(readTestTLSFile("loopback-key.pem"), QSsl::Ec)));
      d->server = tls;
    } else {
      d->server = new QTcpServer;
    }
    // Encrypted connections are handed out once their handshake is done.
    QObject::connect(d->server, &QTcpServer::pendingConnectionAvailable, d->server, [this] {
      while (QTcpSocket *socket = d->server->nextPendingConnection()) {
        // An answer's last short segment must not wait for the ACK of the one before, which the
        // peer delays by up to 40 ms: every request of a body over one segment stalled on it.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        d->connections[socket];
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { d->readFrom(socket); });
        // A body still going out keeps its connection in use. The last write of an answer counts
        // from its request: it is reported after the peer may have read it, and the clock moved.
        QObject::connect(socket, &QIODevice::bytesWritten, socket, [this, socket] {
          if (auto it = d->connections.find(socket); it != d->connections.end() && socket->bytesToWrite() > 0)
            it->second.lastActivity = NSClock::monotonicNow();
        });
        // The buffer goes with the socket object, never while readFrom may still hold it.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QObject::destroyed, d->server, [this, socket] { d->connections.erase(socket); });
      }
    });
    if (d->server->listen(QHostAddress::LocalHost, port)) m_port = d->server->serverPort();
    ready.release();
  });
  ready.acquire();
  d->clockObserver = NSClock::addTimeChangeObserver([this] {
    d->mailbox->post([this] {
      d->releaseDue();
      d->closeIdle();
    });
  });
}

LoopbackHTTPServer::~LoopbackHTTPServer() {
  {
    auto &sinks = LoopbackHTTPServer_sinks();
    std::lock_guard lock(sinks.mutex);
    sinks.factories.erase(this);
  }
  NSClock::removeTimeChangeObserver(d->clockObserver);
  // A semaphore of our own rather than a blocking connection: the sanitizer can't see Qt's
  // futex waits, and this thread destroys what the server thread wrote last.
  std::binary_semaphore done(0);
  d->mailbox->post([this, &done] {
    d->delayed.clear();
    d->held.clear();
    const auto sockets = d->server->findChildren<QTcpSocket *>();
    for (QTcpSocket *s : sockets)
      s->abort();
    delete d->server; // and the idle timer with it
    d->server = nullptr;
    d->idleTimer = nullptr;
    d->connections.clear();
    done.release();
  });
  done.acquire();
  d->thread.quit();
  d->thread.wait();
  delete d->mailbox; // its thread has ended: nothing runs on it now
}

QString LoopbackHTTPServer::urlString(const QString &path) const {
  return QStringLiteral("%1://127.0.0.1:%2%3")
      .arg(m_scheme == Scheme::HTTPS ? QStringLiteral("https") : QStringLiteral("http"))
      .arg(m_port)
      .arg(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

void LoopbackHTTPServer::on(const QByteArray &method, const QString &path, HTTPScriptedResponse response) {
  onSequence(method, path, {std::move(response)});
}

void LoopbackHTTPServer::onSequence(const QByteArray &method, const QString &path,
                                    std::vector<HTTPScriptedResponse> responses) {
  std::lock_guard lock(d->mutex);
  d->scripts[{method, path}] = Impl::Script{std::move(responses), 0, {}};
}

void LoopbackHTTPServer::onHandler(const QByteArray &method, const QString &path, Handler handler) {
  std::lock_guard lock(d->mutex);
  d->scripts[{method, path}] = Impl::Script{{}, 0, std::move(handler)};
}

void LoopbackHTTPServer::setFallback(Handler handler) {
  std::lock_guard lock(d->mutex);
  d->fallback = std::move(handler);
}

std::vector<HTTPRequestRecord> LoopbackHTTPServer::requests() const {
  std::lock_guard lock(d->mutex);
  return d->records;
}

int LoopbackHTTPServer::requestCount() const {
  std::lock_guard lock(d->mutex);
  return int(d->records.size());
}

void LoopbackHTTPServer::clearRequests() {
  std::lock_guard lock(d->mutex);
  d->records.clear();
}

int LoopbackHTTPServer::pendingCount() const {
  std::lock_guard lock(d->mutex);
  return d->pending;
}

long long LoopbackHTTPServer::bodyBytesSent() const { return d->bodyBytes; }

void LoopbackHTTPServer::setIdleTimeout(double seconds) {
  d->idleTimeout = std::max(0.0, seconds);
  std::binary_semaphore done(0);
  d->mailbox->post([this, &done] {
    // The real clock is looked at a few times per time-out; the virtual one at each step.
    delete d->idleTimer;
    d->idleTimer = nullptr;
    if (d->idleTimeout > 0) {
      d->idleTimer = new QTimer(d->server);
      QObject::connect(d->idleTimer, &QTimer::timeout, d->server, [this] { d->closeIdle(); });
      d->idleTimer->start(int(std::clamp(d->idleTimeout * 250.0, 10.0, 1000.0)));
    }
    done.release();
  });
  done.acquire();
}

void LoopbackHTTPServer::releaseHeldBodies() {
  d->mailbox->post([this] { d->releaseHeld(); });
}

} // namespace lumora::test

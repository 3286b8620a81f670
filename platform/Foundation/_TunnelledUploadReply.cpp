/*
 * Sends one HTTP/1.1 request with a streamed body over TLS, through a CONNECT tunnel that it opens
 * itself, and presents the answer as a QNetworkReply. The constructor prepares the request head;
 * socket signals then move m_stage from Connecting through Tunnelling and Handshaking to
 * Exchanging, where pump sends the body while onReadable takes in the answer. Incoming bytes
 * gather in m_raw, are stripped of head and framing by readHead and readBody, and wait in m_buffer
 * for readData. Done is final: complete and failWith both enter it, and either one disconnects and
 * aborts the socket.
 */
#include "_TunnelledUploadReply.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Body bytes not yet taken by the kernel, plain and encrypted together, before the body is read
// further: enough to keep a fast connection busy, small beside any body worth streaming.
constexpr qint64 kWindow = 256 * 1024;
// The most that one read moves, from the body to the socket or from the socket to m_raw.
constexpr qint64 kPiece = 64 * 1024;
// Longer heads (the proxy's answer, the server's) are not HTTP.
constexpr qsizetype kMaximumHead = 64 * 1024;
// Bounds a chunk size line that has not ended yet, so m_raw cannot grow without end while waiting
// for its line break.
constexpr qsizetype kMaximumChunkLine = 1024;

bool fieldIs(const QByteArray &name, const char *wanted) { return name.compare(wanted, Qt::CaseInsensitive) == 0; }

// "HTTP/1.1 200 OK": the status, or -1.
int statusOf(const QByteArray &line, QByteArray *reason = nullptr) {
  // For "HTTP/1.1 200 OK" the spaces are at 8 and 12, so the three characters from 9 give 200 and
  // the rest from 13 is the reason. With no second space the number runs to the end of the line
  // and the reason is empty.
  if (!line.startsWith("HTTP/")) return -1;
  const qsizetype first = line.indexOf(' ');
  if (first < 0) return -1;
  const qsizetype second = line.indexOf(' ', first + 1);
  bool ok = false;
  const int status = line.mid(first + 1, second < 0 ? -1 : second - first - 1).toInt(&ok);
  if (!ok || status < 100 || status > 999) return -1;
  if (reason) *reason = second < 0 ? QByteArray() : line.mid(second + 1);
  return status;
}

// An IPv6 host gets its brackets back, since its colons would otherwise run into the port. CONNECT
// needs the port spelled out ("host:443"), while the Host field of the request drops it when it is
// 443; a port such as 8443 appears in both.
QByteArray authorityOf(const QUrl &url, bool withDefaultPort) {
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) host = '[' + host + ']';
  const int port = url.port(443);
  return withDefaultPort || port != 443 ? host + ':' + QByteArray::number(port) : host;
}

} // namespace

TunnelledUploadReply::TunnelledUploadReply(const QNetworkRequest &request, const QByteArray &method, QIODevice *body,
                                           const QString &proxyHost, quint16 proxyPort, QNetworkCookieJar *cookies,
                                           QObject *parent)
    : QNetworkReply(parent), m_body(body), m_cookies(cookies), m_proxyHost(proxyHost), m_proxyPort(proxyPort) {
  setRequest(request);
  setUrl(request.url());
  setOperation(QNetworkAccessManager::CustomOperation);
  setAttribute(QNetworkRequest::CustomVerbAttribute, method);
  // Unbuffered, so that unread bytes are held in m_buffer alone and the read buffer limit can be
  // reckoned from it.
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  // Only what lies after the body's current position is sent: a device of 100 bytes standing at 30
  // gives 70. This count is announced as Content-Length, so pump has to deliver exactly that many.
  m_total = body ? std::max<qint64>(body->size() - body->pos(), 0) : 0;

  const QUrl url = request.url();
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  m_head = method + ' ' + target + " HTTP/1.1\r\nHost: " + authorityOf(url, false) + "\r\n";
  // The framing and the connection are this reply's own.
  for (const QByteArray &name : request.rawHeaderList())
    if (!fieldIs(name, "Host") && !fieldIs(name, "Content-Length") && !fieldIs(name, "Connection") &&
        !fieldIs(name, "Transfer-Encoding") && !fieldIs(name, "Keep-Alive") && !fieldIs(name, "Proxy-Connection"))
      m_head += name + ": " + request.rawHeader(name) + "\r\n";
  if (!request.hasRawHeader("User-Agent")) m_head += "User-Agent: Mozilla/5.0\r\n";
  // An unset attribute reads as 0, which is Automatic, so cookies are sent unless the request asks
  // for Manual. A Cookie field set by the caller takes the place of the jar's.
  const bool sendCookies =
      request.attribute(QNetworkRequest::CookieLoadControlAttribute).toInt() != QNetworkRequest::Manual;
  if (m_cookies && sendCookies && !request.hasRawHeader("Cookie")) {
    QByteArrayList pairs;
    for (const QNetworkCookie &cookie : m_cookies->cookiesForUrl(url))
      pairs.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    if (!pairs.isEmpty()) m_head += "Cookie: " + pairs.join("; ") + "\r\n";
  }
  // The connection serves this one exchange. Asking the server to close it also gives an end to an
  // answer that carries neither a length nor chunks.
  m_head += "Content-Length: " + QByteArray::number(m_total) + "\r\nConnection: close\r\n\r\n";

  m_socket = new QSslSocket(this);
  m_socket->setProxy(QNetworkProxy::NoProxy); // the tunnel is this socket's own
  m_socket->setSslConfiguration(request.sslConfiguration());
  // The socket connects to the proxy's host, so the name that the certificate must match has to be
  // given separately.
  m_socket->setPeerVerifyName(url.host());
  QObject::connect(m_socket, &QAbstractSocket::connected, this, [this] { onConnected(); });
  QObject::connect(m_socket, &QSslSocket::encrypted, this, [this] { onEncrypted(); });
  QObject::connect(m_socket, &QIODevice::readyRead, this, [this] { onReadable(); });
  // The send window counts plain and encrypted bytes together, so a drop in either buffer may make
  // room for more of the body.
  QObject::connect(m_socket, &QIODevice::bytesWritten, this, [this] { pump(); });
  QObject::connect(m_socket, &QSslSocket::encryptedBytesWritten, this, [this] { pump(); });
  QObject::connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] { onSocketError(); });
  QObject::connect(m_socket, &QAbstractSocket::disconnected, this, [this] { onSocketError(); });
  // Started from the loop, as Qt's replies are: the caller connects to the signals first.
  QTimer::singleShot(0, this, [this] {
    // An abort before the loop gets here has already set Done, and then no connection is opened.
    if (m_stage != Stage::Connecting) return;
    emit socketStartedConnecting();
    m_socket->connectToHost(m_proxyHost, m_proxyPort);
  });
}

TunnelledUploadReply::~TunnelledUploadReply() {
  if (!m_socket) return;
  // Disconnected first, because aborting the socket emits signals whose handlers would run on a
  // half-destroyed reply.
  QObject::disconnect(m_socket, nullptr, this, nullptr);
  m_socket->abort();
}

void TunnelledUploadReply::abort() { failWith(OperationCanceledError, QStringLiteral("Operation canceled")); }

qint64 TunnelledUploadReply::bytesAvailable() const { return QNetworkReply::bytesAvailable() + buffered(); }

// Zero means no limit. The socket gets the same bound, so when the caller reads slowly the bytes
// stay in the socket and then with the sender, instead of piling up here.
void TunnelledUploadReply::setReadBufferSize(qint64 size) {
  QNetworkReply::setReadBufferSize(size);
  m_readBufferSize = std::max<qint64>(size, 0);
  if (m_socket) m_socket->setReadBufferSize(m_readBufferSize);
}

qint64 TunnelledUploadReply::readData(char *data, qint64 maxSize) {
  const qint64 n = std::min(maxSize, buffered());
  // Answers 0 while more may still come, and -1 only once the exchange is over and the buffer is
  // drained.
  if (n <= 0) return m_stage == Stage::Done ? -1 : 0;
  std::memcpy(data, m_buffer.constData() + m_bufferOffset, size_t(n));
  // Reading advances an offset instead of shifting the remaining bytes each time; the storage is
  // released when the last byte is taken.
  m_bufferOffset += n;
  if (m_bufferOffset == m_buffer.size()) {
    m_buffer.clear();
    m_bufferOffset = 0;
  }
  // Room again: what the socket holds back comes on the next turn of the loop.
  if (m_stage == Stage::Exchanging && !m_readQueued) {
    // onReadable may have stopped for lack of room, and the socket need not signal again for bytes
    // it already holds. The flag keeps many small reads from queuing more than one such call.
    m_readQueued = true;
    QTimer::singleShot(0, this, [this] { onReadable(); });
  }
  return n;
}

void TunnelledUploadReply::onConnected() {
  if (m_stage != Stage::Connecting) return;
  m_stage = Stage::Tunnelling;
  const QByteArray authority = authorityOf(url(), true);
  m_socket->write("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\nUser-Agent: Mozilla/5.0\r\n\r\n");
}

// The answer may come in pieces, so m_raw collects it until the blank line that ends the head. TLS
// starts only after a 2xx status.
void TunnelledUploadReply::readTunnelAnswer() {
  m_raw += m_socket->readAll();
  const qsizetype end = m_raw.indexOf("\r\n\r\n");
  if (end < 0) {
    if (m_raw.size() > kMaximumHead)
      failWith(ProxyConnectionRefusedError, QStringLiteral("The proxy's answer is not HTTP"));
    return;
  }
  const int status = statusOf(m_raw.left(m_raw.indexOf("\r\n")));
  m_raw.clear();
  // An unreadable status line gives -1, and -1 / 100 is 0, so it is refused along with the real
  // refusals.
  if (status / 100 != 2) {
    const QString text = QStringLiteral("The proxy refused the tunnel (%1)").arg(status);
    if (status == 407) return failWith(ProxyAuthenticationRequiredError, text);
    if (status == 404) return failWith(HostNotFoundError, text);
    return failWith(ProxyConnectionRefusedError, text);
  }
  m_stage = Stage::Handshaking;
  m_socket->startClientEncryption();
}

void TunnelledUploadReply::onEncrypted() {
  if (m_stage != Stage::Handshaking) return;
  m_stage = Stage::Exchanging;
  m_socket->write(m_head);
  m_head.clear();
  pump();
  // Takes what the socket already holds without waiting for another readyRead. The stage is tested
  // again because pump may have failed or run a slot that aborted.
  if (m_stage == Stage::Exchanging && m_socket->bytesAvailable() > 0) onReadable();
}

// Tops up the socket until the window is full, then returns; the bytesWritten signals call it
// again. The window is tested before each piece, so it can be overshot by about one piece.
void TunnelledUploadReply::pump() {
  if (m_stage != Stage::Exchanging || m_closed) return;
  QPointer<TunnelledUploadReply> alive(this);
  while (m_sent < m_total && m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() < kWindow) {
    m_piece.resize(qsizetype(std::min(kPiece, m_total - m_sent)));
    const qint64 got = m_body->read(m_piece.data(), m_piece.size());
    // A body that ends early cannot honour the Content-Length already sent, so the exchange fails.
    if (got <= 0) {
      failWith(UnknownNetworkError, QStringLiteral("The request's body could not be read to its length"));
      return;
    }
    m_socket->write(m_piece.constData(), got);
    m_sent += got;
    emit uploadProgress(m_sent, m_total);
    // A slot on uploadProgress may abort or delete this reply, so no member may be touched before
    // this test.
    if (!alive || m_stage != Stage::Exchanging) return;
  }
}

// Moves bytes from the socket until it is empty, the read buffer is full or the answer ends.
// readyRead is emitted at most once for the whole pass, and finished only after it.
void TunnelledUploadReply::onReadable() {
  m_readQueued = false;
  if (m_stage == Stage::Tunnelling) return readTunnelAnswer();
  if (m_stage != Stage::Exchanging) return;
  QPointer<TunnelledUploadReply> alive(this);
  const qint64 before = buffered();
  for (;;) {
    // With a limit of 100 and 70 bytes unread, at most 30 more are taken. Framing only shrinks the
    // data, so what is kept stays within the limit.
    const qint64 room = m_readBufferSize > 0 ? m_readBufferSize - buffered() : kPiece;
    if (room <= 0) break;
    const QByteArray more = m_socket->read(std::min(room, kPiece));
    if (more.isEmpty()) break;
    m_raw += more;
    if (!m_headed) {
      const bool headed = readHead();
      // Besides a malformed head, a slot on metaDataChanged may have ended or deleted the reply.
      if (!alive || m_stage != Stage::Exchanging) break;
      if (!headed) continue;
    }
    // Runs straight after the head even when m_raw is empty, which is how an answer without a body
    // completes.
    readBody();
    if (m_stage != Stage::Exchanging) break;
  }
  if (!alive) return;
  // A closed connection ends a body that runs up to the close, and nothing else.
  if (m_stage == Stage::Exchanging && m_closed && m_socket->bytesAvailable() == 0) {
    if (m_headed && m_framing == Framing::UntilClose)
      complete();
    else
      return failWith(RemoteHostClosedError, QStringLiteral("The connection closed before the whole answer"));
  }
  if (buffered() > before) emit readyRead();
  if (!alive) return;
  // complete only sets the stage, so the success signal is sent here, after readyRead. failWith
  // has already sent its own finished, which the error test excludes, and isFinished prevents a
  // second one.
  if (m_stage == Stage::Done && error() == NoError && !isFinished()) {
    setFinished(true);
    emit finished();
  }
}

// True once a final head is parsed, with any body bytes behind it left in m_raw. False means
// either that more bytes are needed or that the reply has failed, so the caller has to look at the
// stage.
bool TunnelledUploadReply::readHead() {
  for (;;) {
    const qsizetype end = m_raw.indexOf("\r\n\r\n");
    if (end < 0) {
      if (m_raw.size() > kMaximumHead) failWith(ProtocolFailure, QStringLiteral("The server's answer is not HTTP"));
      return false;
    }
    // Splitting at the line feed leaves a carriage return on each line, which trimming removes.
    const QList<QByteArray> lines = m_raw.left(end).split('\n');
    m_raw.remove(0, end + 4);
    QByteArray reason;
    const int status = statusOf(lines.front().trimmed(), &reason);
    if (status < 0) {
      failWith(ProtocolFailure, QStringLiteral("The server's answer is not HTTP"));
      return false;
    }
    if (status < 200) continue; // an interim answer (100 Continue)
    // Fields named more than once are joined as Qt joins them.
    QList<QPair<QByteArray, QByteArray>> fields;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) continue;
      const QByteArray name = line.left(colon).trimmed(), value = line.mid(colon + 1).trimmed();
      auto same = std::find_if(fields.begin(), fields.end(), [&](const auto &f) { return fieldIs(f.first, name); });
      if (same == fields.end())
        fields.append({name, value});
      else
        same->second += (fieldIs(name, "Set-Cookie") ? "\n" : ", ") + value;
    }
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, reason);
    QByteArray length, coding;
    for (const auto &[name, value] : fields) {
      setRawHeader(name, value);
      if (fieldIs(name, "Content-Length")) length = value;
      if (fieldIs(name, "Transfer-Encoding")) coding = value.toLower();
      if (fieldIs(name, "Set-Cookie") && m_cookies &&
          request().attribute(QNetworkRequest::CookieSaveControlAttribute).toInt() != QNetworkRequest::Manual)
        m_cookies->setCookiesFromUrl(QNetworkCookie::parseCookies(value), url());
    }
    bool ok = false;
    // Repeated lengths arrive here joined: two fields of 5 become "5, 5", which is no number and
    // fails below.
    const qint64 announced = length.toLongLong(&ok);
    if (status == 204 || status == 304) {
      m_framing = Framing::None;
    } else if (coding.contains("chunked")) {
      // Tested before the length, so chunked framing wins when an answer carries both fields.
      m_framing = Framing::Chunked;
    } else if (!length.isEmpty()) {
      if (!ok || announced < 0) {
        failWith(ProtocolFailure, QStringLiteral("The server's answer has no valid length"));
        return false;
      }
      m_framing = announced == 0 ? Framing::None : Framing::Length;
      m_remaining = announced;
    } else {
      m_framing = Framing::UntilClose;
    }
    m_headed = true;
    emit metaDataChanged();
    return true;
  }
}

// Removes the framing from m_raw and keeps the content. All progress is in members, so an answer
// cut at any byte resumes with the next read. For chunks, "4;x=1\r\nWiki\r\n0\r\n\r\n" goes
// through Size (4), Data ("Wiki"), DataEnd, Size (0) and Trailer, whose empty line completes the
// answer.
void TunnelledUploadReply::readBody() {
  switch (m_framing) {
  case Framing::None: complete(); return;
  case Framing::UntilClose:
    keep(m_raw.constData(), m_raw.size());
    m_raw.clear();
    return;
  case Framing::Length: {
    const qsizetype n = qsizetype(std::min<qint64>(m_raw.size(), m_remaining));
    keep(m_raw.constData(), n);
    m_raw.remove(0, n);
    m_remaining -= n;
    if (m_remaining == 0) complete();
    return;
  }
  case Framing::Chunked: break;
  }
  for (;;) {
    switch (m_chunkState) {
    case ChunkState::Size:
    case ChunkState::Trailer: {
      const qsizetype eol = m_raw.indexOf("\r\n");
      if (eol < 0) {
        if (m_raw.size() > (m_chunkState == ChunkState::Size ? kMaximumChunkLine : kMaximumHead))
          failWith(ProtocolFailure, QStringLiteral("The server's chunked answer is malformed"));
        return;
      }
      QByteArray line = m_raw.left(eol);
      m_raw.remove(0, eol + 2);
      // Trailer fields are dropped; only the empty line after them ends the body.
      if (m_chunkState == ChunkState::Trailer) {
        if (line.isEmpty()) return complete();
        continue;
      }
      // Chunk extensions after the semicolon are ignored. The size is hexadecimal, so "1a" means
      // 26 bytes.
      if (const qsizetype semicolon = line.indexOf(';'); semicolon >= 0) line.truncate(semicolon);
      bool ok = false;
      const qint64 size = line.trimmed().toLongLong(&ok, 16);
      if (!ok || size < 0) return failWith(ProtocolFailure, QStringLiteral("The server's chunked answer is malformed"));
      m_remaining = size;
      m_chunkState = size == 0 ? ChunkState::Trailer : ChunkState::Data;
      continue;
    }
    case ChunkState::Data: {
      const qsizetype n = qsizetype(std::min<qint64>(m_raw.size(), m_remaining));
      if (n == 0) return;
      keep(m_raw.constData(), n);
      m_raw.remove(0, n);
      m_remaining -= n;
      if (m_remaining == 0) m_chunkState = ChunkState::DataEnd;
      continue;
    }
    case ChunkState::DataEnd:
      // Waits for both bytes of the line break, which may be split between two reads.
      if (m_raw.size() < 2) return;
      if (!m_raw.startsWith("\r\n"))
        return failWith(ProtocolFailure, QStringLiteral("The server's chunked answer is malformed"));
      m_raw.remove(0, 2);
      m_chunkState = ChunkState::Size;
      continue;
    }
  }
}

void TunnelledUploadReply::keep(const char *data, qsizetype size) {
  if (size > 0) m_buffer.append(data, size);
}

// Serves both errorOccurred and disconnected, and the stage decides which error is reported.
// Before the exchange a lost connection is a failure; during it, a close may be the regular end of
// the answer.
void TunnelledUploadReply::onSocketError() {
  if (m_stage == Stage::Done) return;
  const auto socketError = m_socket->error();
  const bool closed =
      socketError == QAbstractSocket::RemoteHostClosedError || m_socket->state() == QAbstractSocket::UnconnectedState;
  switch (m_stage) {
  case Stage::Connecting:
    if (socketError == QAbstractSocket::HostNotFoundError) return failWith(ProxyNotFoundError, m_socket->errorString());
    if (socketError == QAbstractSocket::SocketTimeoutError) return failWith(ProxyTimeoutError, m_socket->errorString());
    return failWith(ProxyConnectionRefusedError, m_socket->errorString());
  case Stage::Tunnelling:
    return failWith(closed ? ProxyConnectionClosedError : UnknownProxyError, m_socket->errorString());
  case Stage::Handshaking:
    return failWith(closed && socketError != QAbstractSocket::SslHandshakeFailedError ? RemoteHostClosedError
                                                                                      : SslHandshakeFailedError,
                    m_socket->errorString());
  case Stage::Exchanging:
    if (!closed) return failWith(UnknownNetworkError, m_socket->errorString());
    // What the socket still holds is read first.
    m_closed = true;
    onReadable();
    return;
  case Stage::Done: return;
  }
}

// Ends the exchange without emitting anything; onReadable announces it. Body bytes in m_buffer
// stay readable, while any upload still waiting in the socket is discarded.
void TunnelledUploadReply::complete() {
  if (m_stage == Stage::Done) return;
  m_stage = Stage::Done;
  QObject::disconnect(m_socket, nullptr, this, nullptr);
  m_socket->abort();
}

void TunnelledUploadReply::failWith(NetworkError code, const QString &text) {
  if (m_stage == Stage::Done) return;
  // Set before the socket is aborted and the signals go out, so a nested call returns at once and
  // the first error stands.
  m_stage = Stage::Done;
  QObject::disconnect(m_socket, nullptr, this, nullptr);
  m_socket->abort();
  setError(code, text);
  setFinished(true);
  QPointer<TunnelledUploadReply> alive(this);
  emit errorOccurred(code);
  // A slot on errorOccurred may delete the reply.
  if (alive) emit finished();
}

} // namespace platform

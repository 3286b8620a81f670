#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: scripted answers by method and path, and a
// record of the requests it received. It runs on its own thread, so a test may block on a
// synchronous request while the server answers. It speaks plain HTTP or, with a self-signed
// certificate for 127.0.0.1 and localhost, HTTPS; or it stands in as a forward proxy for named
// hosts: requests in absolute form, and CONNECT tunnels in which it runs TLS itself. It takes bad
// input as a server would: a head over 64 KiB gets 431, a body over 64 MiB 413, unclear framing
// 400; chunked request bodies are read.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumora::test {

struct HTTPRequestRecord {
  QByteArray method;
  QByteArray target; // as sent: path and query, or the whole URL to a proxy
  QString host;      // of the URL, the tunnel or the Host field, without port, lower case
  QString path;      // decoded path
  QString query;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  bool tls = false;            // arrived encrypted
  int earlierOnConnection = 0; // requests its connection carried before it (0: a fresh connection)

  QByteArray header(const QByteArray &name) const; // case-insensitive, empty when absent
  // The pairs of the Cookie fields, in order.
  QList<QPair<QByteArray, QByteArray>> cookies() const;
  QByteArray cookie(const QByteArray &name) const; // empty when absent
};

// The value of `name` in form-encoded text (an x-www-form-urlencoded body or a query): '+' stands
// for a space and %XX for a byte of UTF-8. Null when the name is absent.
QString formValue(const QByteArray &encoded, const QString &name);
inline QString formValue(const QString &encoded, const QString &name) { return formValue(encoded.toUtf8(), name); }

struct HTTPScriptedResponse {
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // Wait before answering: on the virtual clock when it is in use (the answer goes out once the
  // test advances past it), otherwise real seconds.
  double delay = 0;
  // Close the connection without answering (after the delay).
  bool dropConnection = false;
  // Send the body in pieces of this size with a real-time pause between them (0: all at once).
  int chunkSize = 0;
  int chunkIntervalMs = 0;
  // Send headers and this many body bytes, then close: a broken transfer.
  int truncateBodyAt = -1;
  // A body of this many bytes of generatedBody() in place of `body`, made as the socket drains:
  // large bodies cost neither side of the test memory.
  long long generatedLength = -1;
  // Where in the generated body that body starts (a range of it).
  long long generatedOffset = 0;
  // Stop after this many body bytes until releaseHeldBodies().
  long long holdBodyAt = -1;
  // No Content-Length: the body ends where the server closes the connection.
  bool closeDelimited = false;

  static HTTPScriptedResponse text(int status, const QByteArray &body,
                                   const QByteArray &contentType = "text/plain; charset=utf-8");
  HTTPScriptedResponse &withHeader(const QByteArray &name, const QByteArray &value) {
    headers.append({name, value});
    return *this;
  }
};

// The fixture routes' common answers: compact JSON, and an empty 204.
HTTPScriptedResponse json(int status, const QVariant &value);
HTTPScriptedResponse noContent();
// A parse step that failed, with its message for the caller.
bool fail(QString *error, const QString &message);

// A file of the committed test TLS material (tests/fixtures/tls, made by its make-certificates.sh):
// its path, and its bytes (fatal when it cannot be read).
QString testTLSPath(const char *name);
QByteArray readTestTLSFile(const char *name);

// Bytes `offset` to `offset + length` of the one generated body: a pattern that shows moved or lost
// pieces.
QByteArray generatedBody(long long offset, long long length);

class LoopbackHTTPServer {
public:
  using Handler = std::function<HTTPScriptedResponse(const HTTPRequestRecord &)>;
  enum class Scheme { HTTP, HTTPS };
  // What a forward proxy presents in its tunnels, for every host.
  struct ForwardProxy {
    QSslCertificate certificate;
    QSslKey privateKey;
  };

  explicit LoopbackHTTPServer(Scheme scheme = Scheme::HTTP);
  // A forward proxy on `port` (0: any free one).
  explicit LoopbackHTTPServer(const ForwardProxy &proxy, quint16 port = 0);
  ~LoopbackHTTPServer();
  LoopbackHTTPServer(const LoopbackHTTPServer &) = delete;
  LoopbackHTTPServer &operator=(const LoopbackHTTPServer &) = delete;

  // What an HTTPS server presents; trust it with platform::addTrustedCertificateAuthority.
  static QSslCertificate certificate();

  quint16 port() const { return m_port; }
  // False when the port was taken.
  bool isListening() const { return m_port != 0; }
  // "http://127.0.0.1:PORT" (or https) followed by `path`.
  QString urlString(const QString &path = QStringLiteral("/")) const;
  QUrl url(const QString &path = QStringLiteral("/")) const { return QUrl(urlString(path)); }

  // Answers for a method ("*" for any) and path (without query). Later scripts for the same key
  // replace earlier ones; several queued answers are served in turn, the last one repeating.
  void on(const QByteArray &method, const QString &path, HTTPScriptedResponse response);
  void onSequence(const QByteArray &method, const QString &path, std::vector<HTTPScriptedResponse> responses);
  void onHandler(const QByteArray &method, const QString &path, Handler handler);
  // What unscripted requests get (404 by default).
  void setFallback(Handler handler);

  std::vector<HTTPRequestRecord> requests() const;
  int requestCount() const;
  void clearRequests();

  // Responses waiting on the virtual clock or mid-body.
  int pendingCount() const;
  // Body bytes handed to connections so far, every response together.
  long long bodyBytesSent() const;
  // Bodies stopped at their holdBodyAt go on.
  void releaseHeldBodies();
  // Closes connections quiet for this long, in seconds on the server's clock (the virtual one when
  // in use); 0, the default: never.
  void setIdleTimeout(double seconds);

private:
  struct Impl;
  friend struct Impl;
  void start(quint16 port);

  std::unique_ptr<Impl> d;
  Scheme m_scheme;
  quint16 m_port = 0;
};

} // namespace lumora::test

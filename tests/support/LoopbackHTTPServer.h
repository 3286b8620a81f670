#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: scripted answers by method and path, and a
// record of the requests it received. It runs on its own thread, so a test may block on a
// synchronous request while the server answers.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumora::test {

struct HTTPRequestRecord {
  QByteArray method;
  QByteArray target;  // path and query as sent
  QString path;       // decoded path
  QString query;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;

  QByteArray header(const QByteArray &name) const; // case-insensitive, empty when absent
};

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

  static HTTPScriptedResponse text(int status, const QByteArray &body,
                                   const QByteArray &contentType = "text/plain; charset=utf-8");
  HTTPScriptedResponse &withHeader(const QByteArray &name, const QByteArray &value) {
    headers.append({name, value});
    return *this;
  }
};

class LoopbackHTTPServer {
public:
  using Handler = std::function<HTTPScriptedResponse(const HTTPRequestRecord &)>;

  LoopbackHTTPServer();
  ~LoopbackHTTPServer();
  LoopbackHTTPServer(const LoopbackHTTPServer &) = delete;
  LoopbackHTTPServer &operator=(const LoopbackHTTPServer &) = delete;

  quint16 port() const { return m_port; }
  // "http://127.0.0.1:PORT" followed by `path`.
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

private:
  struct Impl;
  friend struct Impl;
  std::unique_ptr<Impl> d;
  quint16 m_port = 0;
};

} // namespace lumora::test

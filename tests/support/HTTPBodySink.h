#pragma once
// Request bodies taken as they arrive, for routes whose bodies must never be held whole (uploads of
// any size, past the server's 64 MiB limit). A sink gets a body with Content-Length framing in
// pieces; at its end the request is answered as usual, its record carrying in place of the body
// what the sink made of it (finish(), as compact JSON). A connection lost before the end drops the
// sink: no record, no answer.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace lumora::test {

class FixtureServer;
class LoopbackHTTPServer;
struct HTTPRequestRecord;

class HTTPBodySink {
public:
  virtual ~HTTPBodySink() = default;
  virtual void consume(const char *data, qsizetype size) = 0;
  virtual QVariantMap finish() = 0;
};

// The body's length and SHA-256 as it arrives ({"size", "sha256" in hex}), as an upload host that
// keeps nothing of it takes a body.
class DigestBodySink final : public HTTPBodySink {
public:
  void consume(const char *data, qsizetype size) override {
    m_hash.addData(QByteArrayView(data, size));
    m_size += size;
  }
  QVariantMap finish() override {
    return {{QStringLiteral("size"), m_size}, {QStringLiteral("sha256"), m_hash.result().toHex()}};
  }

private:
  QCryptographicHash m_hash{QCryptographicHash::Sha256};
  long long m_size = 0;
};

// A sink for a request (its head: method, host, path, headers), or none to read its body as usual.
using HTTPBodySinkFactory = std::function<std::shared_ptr<HTTPBodySink>(const HTTPRequestRecord &head)>;

// Sinks for the bodies `server` receives, for as long as it lives.
void setHTTPBodySinkFactory(LoopbackHTTPServer &server, HTTPBodySinkFactory factory);
// Bodies of one route of a fixture server, matched as routes are.
void streamFixtureBodies(FixtureServer &server, const QString &host, const QByteArray &method, const QString &path,
                         HTTPBodySinkFactory makeSink);
// What the sink made of a sunk request's body (its record's body), or empty for any other.
QVariantMap streamedBody(const HTTPRequestRecord &request);

} // namespace lumora::test

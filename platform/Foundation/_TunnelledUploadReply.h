#pragma once
// A request with a streamed body to an https host through the HTTP proxy, sent over a tunnel of
// its own. Qt's proxy socket takes at once whatever its TLS socket hands it and holds what the
// kernel has not taken, so a body read as fast as Qt asks piles up in memory whenever the proxy
// drains more slowly. Here the tunnel's TLS socket sits on a plain TCP socket, and the body is
// read only while the bytes it has not handed to the kernel stay under a window: memory stays
// flat however large the body. The answer reads as Qt's replies do (status, header fields, a
// body by its length, in chunks or up to the close, at most the read buffer ahead); the
// connection closes after it, and nothing is ever sent twice.

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>

class QNetworkCookieJar;
class QSslSocket;

namespace platform {

class TunnelledUploadReply final : public QNetworkReply {
public:
  // `body` is read from where it stands, to its size; `cookies` (may be null) gives the Cookie
  // field and takes Set-Cookie, as the request's cookie attributes allow. Starts at once.
  TunnelledUploadReply(const QNetworkRequest &request, const QByteArray &method, QIODevice *body,
                       const QString &proxyHost, quint16 proxyPort, QNetworkCookieJar *cookies, QObject *parent);
  ~TunnelledUploadReply() override;

  void abort() override;
  qint64 bytesAvailable() const override;
  bool isSequential() const override { return true; }
  void setReadBufferSize(qint64 size) override;

protected:
  qint64 readData(char *data, qint64 maxSize) override;
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  enum class Stage { Connecting, Tunnelling, Handshaking, Exchanging, Done };
  enum class Framing { Length, Chunked, UntilClose, None };
  enum class ChunkState { Size, Data, DataEnd, Trailer };

  void onConnected();
  void onEncrypted();
  void onReadable();
  void onSocketError();
  void pump();
  void readTunnelAnswer();
  bool readHead();
  void readBody();
  void keep(const char *data, qsizetype size);
  void complete();
  void failWith(NetworkError code, const QString &text);
  qint64 buffered() const { return m_buffer.size() - m_bufferOffset; }

  QSslSocket *m_socket = nullptr;
  QIODevice *m_body;
  QNetworkCookieJar *m_cookies;
  QString m_proxyHost;
  quint16 m_proxyPort;
  QByteArray m_head; // the request's head, sent once the tunnel is encrypted
  qint64 m_total = 0;
  qint64 m_sent = 0;
  QByteArray m_piece;
  Stage m_stage = Stage::Connecting;
  QByteArray m_raw; // read from the socket, not yet parsed
  Framing m_framing = Framing::UntilClose;
  ChunkState m_chunkState = ChunkState::Size;
  qint64 m_remaining = 0; // of the body's length, or of the current chunk
  QByteArray m_buffer;    // the answer's body, for readData
  qsizetype m_bufferOffset = 0;
  qint64 m_readBufferSize = 0;
  bool m_headed = false;     // the answer's head has been read
  bool m_closed = false;     // the server closed the connection
  bool m_readQueued = false; // a read of the socket waits for the loop
};

} // namespace platform

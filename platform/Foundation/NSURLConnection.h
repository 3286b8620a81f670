#pragma once
// URL loading over Qt's network access, one QNetworkAccessManager per thread. A connection
// belongs to the thread that starts it: its delegate is called on that thread, through the
// thread's run loop, which the connection keeps supplied with input while it loads. GET requests
// use the shared URL cache, when one is set, by their cache policy (NSURLCache.h); without one
// nothing is cached. TLS peers are always verified. The time-out runs on the one clock and restarts
// whenever data arrives.

#include "NSError.h"
#include "NSURLRequest.h"
#include "NSURLResponse.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class NSURLConnection;
class NSOperationQueue;
class QFile;
class QSslCertificate;
using NSURLConnectionPtr = std::shared_ptr<NSURLConnection>;

// The largest body held in memory by the forms that hand a body over whole, unless set otherwise.
inline constexpr long long NSURLDefaultMaximumBufferedBodyLength = 64LL << 20;

// NSURLConnectionDelegate and NSURLConnectionDataDelegate in one; every method is optional.
class NSURLConnectionDelegate {
public:
  virtual ~NSURLConnectionDelegate() = default;
  // Before following a redirect: the request to send instead (by default the one proposed), or
  // none to stop there and take the redirect answer as the response. The proposed request has
  // lost its Authorization and Cookie fields when the redirect leaves the origin (scheme, host,
  // port); a delegate with its own credential scope may put them back. Whatever is returned is
  // checked as the first request is, and may not go from https to http.
  virtual std::optional<NSURLRequest> willSendRequest(const NSURLConnectionPtr &connection, const NSURLRequest &request,
                                                      const NSURLResponsePtr &redirectResponse) {
    (void)connection, (void)redirectResponse;
    return request;
  }
  virtual void didReceiveResponse(const NSURLConnectionPtr &connection, const NSURLResponsePtr &response) {
    (void)connection, (void)response;
  }
  virtual void didReceiveData(const NSURLConnectionPtr &connection, const QByteArray &data) {
    (void)connection, (void)data;
  }
  // YES: the body comes to didReceiveDataPieces in the pieces the network layer holds it in, so
  // that a delegate writing them out as they are (a download to a file) is spared copying them
  // into one. By default they are joined into one didReceiveData.
  virtual bool takesDataPieces() const { return false; }
  virtual void didReceiveDataPieces(const NSURLConnectionPtr &connection, const QList<QByteArray> &pieces) {
    if (pieces.size() == 1) {
      didReceiveData(connection, pieces.front());
      return;
    }
    const QByteArray joined = pieces.join();
    if (!joined.isEmpty()) didReceiveData(connection, joined);
  }
  virtual void connectionDidFinishLoading(const NSURLConnectionPtr &connection) { (void)connection; }
  virtual void didFailWithError(const NSURLConnectionPtr &connection, const NSErrorPtr &error) {
    (void)connection, (void)error;
  }
};

class NSURLConnection : public std::enable_shared_from_this<NSURLConnection> {
public:
  using CompletionHandler = std::function<void(const NSURLResponsePtr &, const QByteArray &, const NSErrorPtr &)>;

  // Not started yet (initWithRequest:delegate:startImmediately: with NO).
  NSURLConnection(const NSURLRequest &request, std::weak_ptr<NSURLConnectionDelegate> delegate);
  ~NSURLConnection();
  NSURLConnection(const NSURLConnection &) = delete;
  NSURLConnection &operator=(const NSURLConnection &) = delete;

  // Made and started on the calling thread. The loading keeps the connection alive until it ends.
  static NSURLConnectionPtr connectionWithRequest(const NSURLRequest &request,
                                                  std::weak_ptr<NSURLConnectionDelegate> delegate);

  // Starts loading on the calling thread (once).
  void start();
  // Stops loading; the delegate hears nothing more. From any thread.
  void cancel();

  const NSURLRequest &originalRequest() const { return m_original; }
  NSURLRequest currentRequest() const;

  // Loads on the platform's loading thread and blocks the caller until the answer, a failure or
  // the request's time-out. The body (empty on failure) with the response and error.
  [[nodiscard]] static QByteArray sendSynchronousRequest(const NSURLRequest &request, NSURLResponsePtr *response,
                                                         NSErrorPtr *error);
  // The same with a body of at most `maximumLength` bytes: past it the load fails.
  [[nodiscard]] static QByteArray sendSynchronousRequest(const NSURLRequest &request, NSURLResponsePtr *response,
                                                         NSErrorPtr *error, long long maximumLength);
  // Loads on the platform's loading thread; `handler` runs on `queue`.
  static void sendAsynchronousRequest(const NSURLRequest &request, const std::shared_ptr<NSOperationQueue> &queue,
                                      CompletionHandler handler);

  // The largest body the two forms above hold; a longer one cancels the load, which fails with
  // NSURLErrorDataLengthExceedsMaximum. Delegates receive bodies in pieces and are not limited.
  static long long maximumBufferedBodyLength();
  static void setMaximumBufferedBodyLength(long long bytes);

private:
  struct Impl;
  friend struct Impl;
  NSURLRequest m_original;
  std::unique_ptr<Impl> d;
};

namespace platform {
// Gathers a connection's answer, on the connection's thread, for the forms that hand it over
// whole: the body in memory up to `maximumLength` bytes (past it the load is cancelled and fails),
// or, with `toFile`, written to a temporary file as it arrives. `done` runs once, when the load has
// ended; cancel() ends it without.
class URLResponseCollector final : public NSURLConnectionDelegate {
public:
  URLResponseCollector();
  ~URLResponseCollector() override;

  // Starts loading on the calling thread.
  static void start(const std::shared_ptr<URLResponseCollector> &collector, const NSURLRequest &request);
  // Stops the load and removes a partial file; `done` does not run.
  void cancel();

  long long maximumLength = NSURLDefaultMaximumBufferedBodyLength;
  bool toFile = false;
  std::function<void(URLResponseCollector &)> done;
  // Answers willSendRequest when set (the proposed request, the redirect answer).
  std::function<std::optional<NSURLRequest>(const NSURLRequest &, const NSURLResponsePtr &)> redirect;

  // The outcome, once `done` runs: on failure no body and no file. The file is the receiver's
  // to remove.
  NSURLResponsePtr response;
  QByteArray data;
  QString filePath;
  long long received = 0;
  NSErrorPtr error;

  std::optional<NSURLRequest> willSendRequest(const NSURLConnectionPtr &connection, const NSURLRequest &request,
                                              const NSURLResponsePtr &redirectResponse) override;
  void didReceiveResponse(const NSURLConnectionPtr &connection, const NSURLResponsePtr &r) override;
  void didReceiveData(const NSURLConnectionPtr &connection, const QByteArray &d) override;
  void connectionDidFinishLoading(const NSURLConnectionPtr &connection) override;
  void didFailWithError(const NSURLConnectionPtr &connection, const NSErrorPtr &e) override;

private:
  void stop(const NSURLConnectionPtr &connection, const NSErrorPtr &e);
  void complete();
  void discardFile();

  NSURLConnectionPtr m_connection;
  std::unique_ptr<QFile> m_file;
};

// The thread on which the platform itself loads (synchronous sends, sessions): runs `work` there.
void performOnURLLoadingThread(std::function<void()> work);

// Development and test settings. Every load goes through this HTTP proxy (empty host: direct),
// so that a local server can stand in for named hosts.
void setURLLoadingProxy(const QString &host, quint16 port);
// A certificate authority trusted in addition to the system's, for the hosts its name constraints
// permit; verification stays on. One without name constraints is refused (false, and a log line).
bool addTrustedCertificateAuthority(const QSslCertificate &certificate);
void removeTrustedCertificateAuthorities();

// The URL value of a URL Qt hands back.
NSURL urlFromQUrl(const QUrl &url);

NSErrorPtr urlError(NSInteger code, const NSURL &url, const QString &description = {});
} // namespace platform

#pragma once
// One store request over the URL loading, run on the store thread; its delegate or response block
// is called there. Inside the credential scope a store request carries the active account's
// identity (X-Store-DSID, X-Store-Token) and the store's cookies; outside it, and on any redirect
// hop that leaves it, no credential field goes out. Every start that answered true ends in exactly
// one outcome: an answer, or an error (also on cancel, a dropped connection or an answer past
// 32 MiB). Statuses of 400 and above are errors with KSErrorHTTPStatusCodeKey unless
// sendsResponseForHTTPFailures() says otherwise. While it runs the request keeps itself alive.

#include "Foundation/NSError.h"
#include "Store/KSURLConnectionResponse.h"
#include "Store/KSURLRequestProperties.h"

#include <functional>
#include <memory>
#include <mutex>

class KSURLConnectionRequest;
using KSURLConnectionRequestPtr = std::shared_ptr<KSURLConnectionRequest>;

inline const QString KSErrorDomain = QStringLiteral("KSErrorDomain");
inline const QString KSErrorHTTPStatusCodeKey = QStringLiteral("KSErrorHTTPStatusCodeKey");
enum KSErrorCode : NSInteger {
  KSErrorHTTPFailure = 109,
};

// The largest answer body held; a longer one fails with NSURLErrorDataLengthExceedsMaximum.
inline constexpr qint64 KSMaximumResponseBodyLength = 32LL << 20;

class KSURLConnectionRequestDelegate {
public:
  virtual ~KSURLConnectionRequestDelegate() = default;
  virtual void didReceiveResponse(const KSURLConnectionRequestPtr &request,
                                  const KSURLConnectionResponsePtr &response) {
    (void)request, (void)response;
  }
  virtual void requestDidFinish(const KSURLConnectionRequestPtr &request) { (void)request; }
  virtual void didFailWithError(const KSURLConnectionRequestPtr &request, const NSErrorPtr &error) {
    (void)request, (void)error;
  }
};

class KSURLConnectionRequest : public std::enable_shared_from_this<KSURLConnectionRequest> {
public:
  using ResponseBlock = std::function<void(const KSURLConnectionResponsePtr &, const NSErrorPtr &)>;

  explicit KSURLConnectionRequest(const KSURLRequestProperties &properties);
  virtual ~KSURLConnectionRequest();
  KSURLConnectionRequest(const KSURLConnectionRequest &) = delete;
  KSURLConnectionRequest &operator=(const KSURLConnectionRequest &) = delete;

  const KSURLRequestProperties &requestProperties() const { return m_properties; }
  void setDelegate(std::weak_ptr<KSURLConnectionRequestDelegate> delegate);

  // False, with nothing reported later, when it is running already or its URL is no http(s) URL
  // with a host.
  bool start();
  bool startWithConnectionResponseBlock(ResponseBlock block);
  // Ends the current start with NSURLErrorCancelled (once). From any thread.
  void cancel();

  // YES: answers of 400 and above come as responses.
  virtual bool sendsResponseForHTTPFailures() const { return false; }

  // Streaming (before start): the answer's head and then its body chunks go to these, on the
  // store thread, as they arrive; the body is not held, so no size limit applies, and the
  // outcome's response has an empty body. An error returned ends the start with that error.
  // `pieces`, when set, takes the body in place of `data`, in the pieces the URL loading holds
  // it in (for a consumer that writes them out as they are).
  struct BodyConsumer {
    std::function<NSErrorPtr(const KSURLConnectionResponse &head)> response;
    std::function<NSErrorPtr(const QByteArray &chunk)> data;
    std::function<NSErrorPtr(const QList<QByteArray> &pieces)> pieces;
  };
  void setBodyConsumer(BodyConsumer consumer);

  // The request as it went out on the first hop (identity and cookies included); for tests and
  // the debugger, never the log.
  NSURLRequest sentRequestForTesting() const;

private:
  struct Run;
  void begin(const std::shared_ptr<Run> &run);
  void finish(const std::shared_ptr<Run> &run, const KSURLConnectionResponsePtr &response, const NSErrorPtr &error);

  const KSURLRequestProperties m_properties;
  mutable std::mutex m_mutex;
  std::weak_ptr<KSURLConnectionRequestDelegate> m_delegate;
  ResponseBlock m_block;
  std::shared_ptr<const BodyConsumer> m_consumer;
  std::shared_ptr<Run> m_run; // the current start, until its outcome
  NSURLRequest m_sent;
};

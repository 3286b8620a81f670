#pragma once
// A store request as an operation on the caller's queue: signs in first when asked, sends the
// request properties through the store connection (store thread, credential scope), reports the
// response, then the provider's parsed output or an error. Cancelled or a cancelled sign-in: error
// 16; a failed sign-in: error 5 (KSErrorDomain). One report of the outcome, after which the
// operation is finished.

#include "Foundation/NSOperation.h"
#include "Store/KIPropertyListProvider.h"
#include "Store/KSAuthenticationContext.h"
#include "Store/KSURLConnectionRequest.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class KIStoreURLOperation;
using KIStoreURLOperationPtr = std::shared_ptr<KIStoreURLOperation>;

enum KIStoreURLOperationError : NSInteger {
  KIStoreURLOperationErrorAuthenticationFailed = 5,
  KIStoreURLOperationErrorCancelled = 16,
};

class KIStoreURLOperationDelegate {
public:
  virtual ~KIStoreURLOperationDelegate() = default;
  virtual void didReceiveResponse(const KIStoreURLOperationPtr &operation, const KSURLConnectionResponsePtr &response) {
    (void)operation, (void)response;
  }
  virtual void finishedWithOutput(const KIStoreURLOperationPtr &operation, const QVariantMap &output) = 0;
  virtual void failedWithError(const KIStoreURLOperationPtr &operation, const NSErrorPtr &error) = 0;
};

class KIStoreURLOperation : public NSOperation {
public:
  KIStoreURLOperation();
  ~KIStoreURLOperation() override;

  void setDelegate(std::weak_ptr<KIStoreURLOperationDelegate> delegate) { m_delegate = std::move(delegate); }
  void setRequestProperties(const KSURLRequestProperties &properties) { m_properties = properties; }
  const std::optional<KSURLRequestProperties> &requestProperties() const { return m_properties; }
  void setDataProvider(std::shared_ptr<KIPropertyListProvider> provider) { m_provider = std::move(provider); }
  void setAuthenticationContext(KSAuthenticationContextPtr context) { m_context = std::move(context); }
  void setNeedsAuthentication(bool needs) { m_needsAuthentication = needs; }
  // False: the delegate hears on the store thread; true: on the main thread.
  void setShouldMessageMainThread(bool main) { m_messageMainThread = main; }

  bool isConcurrent() const override { return true; }
  void start() override;
  void cancel() override;

private:
  struct Connection;
  void send();
  void report(std::function<void(KIStoreURLOperationDelegate &, const KIStoreURLOperationPtr &)> call);
  void finish(const std::optional<QVariantMap> &output, const NSErrorPtr &error);

  std::weak_ptr<KIStoreURLOperationDelegate> m_delegate;
  std::optional<KSURLRequestProperties> m_properties;
  std::shared_ptr<KIPropertyListProvider> m_provider = std::make_shared<KIPropertyListProvider>();
  KSAuthenticationContextPtr m_context;
  bool m_needsAuthentication = false;
  bool m_messageMainThread = false;
  std::mutex m_mutex; // guards m_connection: cancel comes from any thread
  std::shared_ptr<Connection> m_connection;
  std::atomic<bool> m_done = false;
};

#pragma once
// The client of the cloud key/value service. Callers schedule GET and SET transactions; the
// controller checks each against its switch and clamps, runs them one at a time on its serial
// queue, signs the store account in when needed, merges the response through the processor, and
// resolves failures by itself or through its delegate (retry or cancel).

#include "QVCloudSyncClampsController.h"
#include "QVCloudSyncDeserializer.h"
#include "QVCloudSyncError.h"
#include "QVCloudSyncRequest.h"
#include "QVCloudSyncStoreAuthenticationController.h"
#include "QVCloudSyncTransaction.h"

#include "Foundation/NSOperation.h"
#include "Foundation/NSURL.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIApplication.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QVCloudSyncController;
using QVCloudSyncControllerPtr = std::shared_ptr<QVCloudSyncController>;

enum QVCloudSyncErrorResolution : NSInteger {
  QVCloudSyncErrorResolutionDefault = 0,
  QVCloudSyncErrorResolutionRetry = 1,
  QVCloudSyncErrorResolutionCancel = 2,
};

// Every message is optional.
class QVCloudSyncControllerDelegate {
public:
  virtual ~QVCloudSyncControllerDelegate() = default;
  // NO fails the transaction with -4002. On the scheduling thread.
  virtual bool shouldScheduleTransaction(QVCloudSyncController &controller, const QVCloudSyncTransactionPtr &t) {
    (void)controller, (void)t;
    return true;
  }
  // YES: the delegate resolves it later with resolveError; NO: the default resolution. Main thread.
  virtual bool transactionDidFailWithError(QVCloudSyncController &controller, const QVCloudSyncErrorPtr &error) {
    (void)controller, (void)error;
    return false;
  }
  // Main thread.
  virtual void transactionDidFinish(QVCloudSyncController &controller, const QVCloudSyncTransactionPtr &t) {
    (void)controller, (void)t;
  }
};

class QVCloudSyncController : public QVCloudSyncOperationDelegate,
                              public QVCloudsyncDeserializeOperationDelegate,
                              public std::enable_shared_from_this<QVCloudSyncController> {
public:
  static QVCloudSyncControllerPtr create();
  // A SET answered 1198 is sent again at once this many times in a row at most; the next 1198
  // backs off as a generic server error does, and the transaction ends as a failure.
  static constexpr int kMaxImmediateResends = 3;
  ~QVCloudSyncController() override;

  std::shared_ptr<QVCloudSyncControllerDelegate> delegate() const;
  void setDelegate(const std::weak_ptr<QVCloudSyncControllerDelegate> &delegate);
  NSURL defaultGetURL() const;
  void setDefaultGetURL(const NSURL &URL);
  NSURL defaultSetURL() const;
  void setDefaultSetURL(const NSURL &URL);
  QString defaultDomain() const;
  void setDefaultDomain(const QString &domain);
  bool isEnabled() const { return m_enabled; }
  // Disabling cancels every transaction with -2006; enabling runs what is still pending.
  void setEnabled(bool enabled);
  QVCloudSyncStoreAuthenticationController &authenticationController() { return m_authentication; }
  QVCloudSyncClampsController &clampsController() { return m_clamps; }

  QVCloudSyncTransactionPtr scheduleGetTransactionWithKeys(const QStringList &keys,
                                                          const QVCloudSyncTransactionProcessingPtr &processor);
  QVCloudSyncTransactionPtr scheduleSetTransactionWithKeys(const QStringList &keys,
                                                          const QVCloudSyncTransactionProcessingPtr &processor);
  void scheduleTransaction(const QVCloudSyncTransactionPtr &t);
  void cancelScheduledTransaction(const QVCloudSyncTransactionPtr &t);
  void resolveError(const QVCloudSyncErrorPtr &error, NSInteger resolution);
  void reset();
  // Not from the controller's own queue.
  bool isIdle();
  void performBlock(dispatch_block_t block);
  void performBlockAndWait(const dispatch_block_t &block);

  // The store operation's and the deserializer's reports.
  void didReceiveResponse(const KIStoreURLOperationPtr &operation, const KSURLConnectionResponsePtr &response) override;
  void finishedWithOutput(const KIStoreURLOperationPtr &operation, const QVariantMap &output) override;
  void failedWithError(const KIStoreURLOperationPtr &operation, const NSErrorPtr &error) override;
  void cloudSyncOperationScheduleURLOperation(const QVCloudSyncRequestPtr &request,
                                              const std::shared_ptr<QVCloudSyncStoreURLOperation> &op) override;
  void cloudSyncOperationOperationDidFinish(const QVCloudSyncRequestPtr &request) override;
  void deserializeOperationDidFinish(const QVCloudSyncDeserializerPtr &deserializer, bool shouldReschedule) override;

private:
  QVCloudSyncController();

  QVCloudSyncTransactionPtr scheduleTransactionWithType(qint32 type, const NSURL &URL, const QStringList &keys,
                                                        const QVCloudSyncTransactionProcessingPtr &processor);
  void p_scheduleTransaction(const QVCloudSyncTransactionPtr &t);
  bool canScheduleTransaction(const QVCloudSyncTransactionPtr &t, QVCloudSyncErrorPtr *error);
  void addPendingTransaction(const QVCloudSyncTransactionPtr &t);
  void processPendingTransactions();
  void processCurrentTransaction();
  bool authenticationCanProcessTransaction(const QVCloudSyncTransactionPtr &t, QVCloudSyncErrorPtr *error);
  void processOperationOutput(const QVariantMap &output, bool operationAuthenticated);
  void currentTransactionDidFinish();
  void transactionDidFail(const QVCloudSyncTransactionPtr &t, const QVCloudSyncErrorPtr &error);
  void cancelTransaction(const QVCloudSyncTransactionPtr &t, QVCloudSyncErrorPtr error);
  void cancelAllTransactions(const QVCloudSyncErrorPtr &error);
  void p_resolveError(const QVCloudSyncErrorPtr &error, NSInteger resolution);
  void errorResolutionRetry(const QVCloudSyncErrorPtr &error);
  void errorResolutionCancel(const QVCloudSyncErrorPtr &error);
  void errorResolutionDefault(const QVCloudSyncErrorPtr &error);
  void removePending(const QVCloudSyncTransactionPtr &t);
  // Its request stopped, no transaction is current.
  void dropCurrentTransaction();
  // A report of an operation that no longer belongs to the current transaction is ignored.
  bool isCurrentOperation(const KIStoreURLOperationPtr &operation) const;
  void beginBackgroundTask();
  void endBackgroundTask();
  void settingsChanged();

  mutable std::mutex m_mutex; // guards the settings below, read from any thread
  std::weak_ptr<QVCloudSyncControllerDelegate> m_delegate;
  NSURL m_defaultGetURL, m_defaultSetURL;
  QString m_defaultDomain;
  std::atomic<bool> m_enabled{true};

  // Only on m_queue from here on.
  QVCloudSyncStoreAuthenticationController m_authentication;
  bool m_resolvingError = false;
  QVCloudSyncTransactionPtr m_resolvingTransaction;
  std::vector<QVCloudSyncTransactionPtr> m_pending;
  QVCloudSyncClampsController m_clamps;
  QVCloudSyncTransactionPtr m_current;
  int m_immediateResends = 0; // of m_current, after 1198
  QVCloudSyncRequestPtr m_currentRequest;
  std::shared_ptr<NSOperationQueue> m_operationQueue;
  QVCloudSyncDeserializerPtr m_currentDeserializer;
  dispatch_queue_t m_queue;
  UIBackgroundTaskIdentifier m_backgroundTask = UIBackgroundTaskInvalid;
};

#include "QVCloudSyncController.h"

#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSThread.h"
#include "Store/KSURLConnectionRequest.h"
#include "Store/KSURLConnectionResponse.h"

#include <algorithm>

namespace {

constexpr double QVCloudSyncController_validationBackOff = 60;
constexpr double QVCloudSyncController_genericBackOff = 10;

bool QVCloudSyncController_isCancellation(const QVCloudSyncErrorPtr &e) { return e && e->isTransactionCancelledError(); }

} // namespace

QVCloudSyncControllerPtr QVCloudSyncController::create() {
  return QVCloudSyncControllerPtr(new QVCloudSyncController());
}

QVCloudSyncController::QVCloudSyncController()
    : m_operationQueue(std::make_shared<NSOperationQueue>()),
      m_queue(dispatch_queue_create("com.zelvar.QVCloudSyncController")) {
  m_operationQueue->setName(QStringLiteral("com.zelvar.QVCloudSyncQueue"));
  m_operationQueue->setMaxConcurrentOperationCount(1);
}

QVCloudSyncController::~QVCloudSyncController() {
  m_operationQueue->cancelAllOperations();
  if (m_backgroundTask != UIBackgroundTaskInvalid)
    UIApplication::sharedApplication()->endBackgroundTask(m_backgroundTask);
}

std::shared_ptr<QVCloudSyncControllerDelegate> QVCloudSyncController::delegate() const {
  std::lock_guard lock(m_mutex);
  return m_delegate.lock();
}

void QVCloudSyncController::setDelegate(const std::weak_ptr<QVCloudSyncControllerDelegate> &delegate) {
  std::lock_guard lock(m_mutex);
  m_delegate = delegate;
}

NSURL QVCloudSyncController::defaultGetURL() const {
  std::lock_guard lock(m_mutex);
  return m_defaultGetURL;
}

NSURL QVCloudSyncController::defaultSetURL() const {
  std::lock_guard lock(m_mutex);
  return m_defaultSetURL;
}

QString QVCloudSyncController::defaultDomain() const {
  std::lock_guard lock(m_mutex);
  return m_defaultDomain;
}

void QVCloudSyncController::setDefaultGetURL(const NSURL &URL) {
  {
    std::lock_guard lock(m_mutex);
    if (m_defaultGetURL == URL) return;
    m_defaultGetURL = URL;
  }
  settingsChanged();
}

void QVCloudSyncController::setDefaultSetURL(const NSURL &URL) {
  {
    std::lock_guard lock(m_mutex);
    if (m_defaultSetURL == URL) return;
    m_defaultSetURL = URL;
  }
  settingsChanged();
}

void QVCloudSyncController::setDefaultDomain(const QString &domain) {
  {
    std::lock_guard lock(m_mutex);
    if (m_defaultDomain == domain) return;
    m_defaultDomain = domain;
  }
  settingsChanged();
}

void QVCloudSyncController::settingsChanged() {
  {
    std::lock_guard lock(m_mutex);
    if (m_defaultGetURL.isNil() || m_defaultSetURL.isNil() || m_defaultDomain.isEmpty()) return;
  }
  reset();
}

void QVCloudSyncController::setEnabled(bool enabled) {
  if (m_enabled.exchange(enabled) == enabled) return;
  std::weak_ptr<QVCloudSyncController> weak = weak_from_this();
  performBlock([weak, enabled] {
    auto self = weak.lock();
    if (!self) return;
    if (enabled)
      self->processPendingTransactions();
    else
      self->cancelAllTransactions(QVCloudSyncError::cloudSyncDisabledErrorWithTransaction(nullptr));
  });
}

void QVCloudSyncController::performBlock(dispatch_block_t block) { dispatch_async(m_queue, std::move(block)); }

void QVCloudSyncController::performBlockAndWait(const dispatch_block_t &block) { dispatch_sync(m_queue, block); }

void QVCloudSyncController::reset() {
  auto self = shared_from_this();
  performBlock([self] { self->m_clamps.reset(); });
}

bool QVCloudSyncController::isIdle() {
  auto idle = std::make_shared<std::atomic<bool>>(false);
  auto done = dispatch_semaphore_create(0);
  auto self = shared_from_this();
  performBlock([self, idle, done] {
    *idle = !self->m_current && self->m_pending.empty();
    dispatch_semaphore_signal(done);
  });
  if (dispatch_semaphore_wait(done, dispatch_time(DISPATCH_TIME_NOW, 250 * NSEC_PER_MSEC)) != 0) return false;
  return *idle;
}

// Scheduling

QVCloudSyncTransactionPtr
QVCloudSyncController::scheduleGetTransactionWithKeys(const QStringList &keys,
                                                      const QVCloudSyncTransactionProcessingPtr &processor) {
  return scheduleTransactionWithType(QVCloudSyncTransactionTypeGet, defaultGetURL(), keys, processor);
}

QVCloudSyncTransactionPtr
QVCloudSyncController::scheduleSetTransactionWithKeys(const QStringList &keys,
                                                      const QVCloudSyncTransactionProcessingPtr &processor) {
  return scheduleTransactionWithType(QVCloudSyncTransactionTypeSet, defaultSetURL(), keys, processor);
}

QVCloudSyncTransactionPtr
QVCloudSyncController::scheduleTransactionWithType(qint32 type, const NSURL &URL, const QStringList &keys,
                                                   const QVCloudSyncTransactionProcessingPtr &processor) {
  auto t = std::make_shared<QVCloudSyncTransaction>(type, defaultDomain(), URL, keys);
  t->setProcessor(processor);
  scheduleTransaction(t);
  return t;
}

void QVCloudSyncController::scheduleTransaction(const QVCloudSyncTransactionPtr &t) {
  auto self = shared_from_this();
  if (auto d = delegate(); d && !d->shouldScheduleTransaction(*this, t)) {
    performBlock(
        [self, t] { self->transactionDidFail(t, QVCloudSyncError::delegateCancelledErrorWithTransaction(t)); });
    return;
  }
  performBlock([self, t] { self->p_scheduleTransaction(t); });
}

void QVCloudSyncController::p_scheduleTransaction(const QVCloudSyncTransactionPtr &t) {
  QVCloudSyncErrorPtr error;
  if (!canScheduleTransaction(t, &error)) {
    transactionDidFail(t, error);
    return;
  }
  addPendingTransaction(t);
}

bool QVCloudSyncController::canScheduleTransaction(const QVCloudSyncTransactionPtr &t, QVCloudSyncErrorPtr *error) {
  if (!m_enabled) {
    *error = QVCloudSyncError::cloudSyncDisabledErrorWithTransaction(t);
    return false;
  }
  if (t->URL().isNil()) {
    *error = QVCloudSyncError::transactionMissingURLErrorWithTransaction(t);
    return false;
  }
  if (t->domain().isEmpty()) {
    *error = QVCloudSyncError::transactionMissingDomainErrorWithTransaction(t);
    return false;
  }
  return m_clamps.canScheduleTransaction(t, error);
}

void QVCloudSyncController::addPendingTransaction(const QVCloudSyncTransactionPtr &t) {
  m_clamps.setTimestampForTransaction(t);
  m_pending.push_back(t);
  processPendingTransactions();
}

void QVCloudSyncController::processPendingTransactions() {
  if (m_current || m_pending.empty() || !m_enabled) return;
  m_current = m_pending.front();
  m_immediateResends = 0;
  processCurrentTransaction();
}

void QVCloudSyncController::processCurrentTransaction() {
  const QVCloudSyncTransactionPtr t = m_current;
  if (!t) return;
  QVCloudSyncErrorPtr error;
  if (!authenticationCanProcessTransaction(t, &error)) {
    // Holds back new opt-in transactions until the failure is resolved.
    m_clamps.setDSIDCheckTimestamp();
    transactionDidFail(t, error ? error : QVCloudSyncError::unknownErrorWithTransaction(t));
    return;
  }
  auto request = std::make_shared<QVCloudSyncRequest>(t);
  request->setDomain(t->domain());
  request->setDelegate(std::static_pointer_cast<QVCloudSyncOperationDelegate>(shared_from_this()));
  request->setShouldAuthenticate(m_authentication.shouldAuthenticate());
  request->setDSID(m_authentication.DSID());
  m_currentRequest = request;
  // Two sign-ins less than a second apart are refused (a refusal that repeats would loop).
  if (request->shouldAuthenticate()) m_clamps.setAuthenticationRequest();
  beginBackgroundTask();
  request->start();
}

bool QVCloudSyncController::authenticationCanProcessTransaction(const QVCloudSyncTransactionPtr &t,
                                                                QVCloudSyncErrorPtr *error) {
  if (QVCloudSyncClampsController::requiresUserOptIn(t) && !m_clamps.hasUserRecentlyAcceptedSync() &&
      !m_authentication.isAuthenticationValidForTransaction(t, error))
    return false;
  if (m_authentication.shouldAuthenticate() && m_clamps.hasAuthenticatedTooRecentlyForTransaction(t, error))
    return false;
  return true;
}

// Requests and responses

void QVCloudSyncController::cloudSyncOperationScheduleURLOperation(
    const QVCloudSyncRequestPtr &request, const std::shared_ptr<QVCloudSyncStoreURLOperation> &op) {
  if (m_clamps.isNetworkingBlocked()) {
    // Dropping it silently would keep the transaction current for ever.
    if (request->transaction() == m_current)
      transactionDidFail(m_current, QVCloudSyncError::networkingBlockedErrorWithTransaction(m_current));
    return;
  }
  m_operationQueue->addOperation(op);
}

void QVCloudSyncController::cloudSyncOperationOperationDidFinish(const QVCloudSyncRequestPtr &request) {
  if (request->transaction() == m_current) currentTransactionDidFinish();
}

bool QVCloudSyncController::isCurrentOperation(const KIStoreURLOperationPtr &operation) const {
  const auto op = std::dynamic_pointer_cast<QVCloudSyncStoreURLOperation>(operation);
  return op && m_current && op->sourceOperationContext() == m_current;
}

void QVCloudSyncController::didReceiveResponse(const KIStoreURLOperationPtr &operation,
                                               const KSURLConnectionResponsePtr &response) {
  if (!response || response->statusCode() != 511) return;
  auto self = shared_from_this();
  performBlock([self, operation] {
    if (!self->isCurrentOperation(operation)) return;
    NSLog(QStringLiteral("QVCloudSyncController: HTTP 511; networking blocked"));
    self->m_clamps.setNetworkingBlocked();
    self->cancelAllTransactions(QVCloudSyncError::killSwitchErrorWithTransaction(nullptr));
    self->setEnabled(false);
  });
}

void QVCloudSyncController::finishedWithOutput(const KIStoreURLOperationPtr &operation, const QVariantMap &output) {
  auto self = shared_from_this();
  performBlock([self, operation, output] {
    if (!self->isCurrentOperation(operation)) return;
    const auto op = std::static_pointer_cast<QVCloudSyncStoreURLOperation>(operation);
    self->processOperationOutput(output, op->needsAuthentication());
  });
}

void QVCloudSyncController::failedWithError(const KIStoreURLOperationPtr &operation, const NSErrorPtr &error) {
  auto self = shared_from_this();
  performBlock([self, operation, error] {
    if (!self->isCurrentOperation(operation)) return;
    const auto &t = self->m_current;
    const bool store = error && error->domain() == KSErrorDomain;
    QVCloudSyncErrorPtr e;
    if (store && error->code() == KIStoreURLOperationErrorCancelled)
      e = QVCloudSyncError::userCancelledSignInErrorWithTransaction(t);
    else if (store && error->code() == KIStoreURLOperationErrorAuthenticationFailed)
      e = QVCloudSyncError::userEnteredWrongCredentialsErrorWithTransaction(t);
    else
      e = QVCloudSyncError::unknownErrorWithTransaction(t);
    NSLog(QStringLiteral("QVCloudSyncController: request failed (%@ %@)"), error ? error->domain() : QString(),
          QString::number(error ? error->code() : 0));
    if (e->code() == QVCloudSyncErrorUserCancelledSignIn || e->code() == QVCloudSyncErrorUserEnteredWrongCredentials) {
      self->m_clamps.setUserCancelledSignIn();
      if (self->m_authentication.shouldAuthenticate()) self->m_clamps.setAuthenticationRequest();
    }
    self->transactionDidFail(t, e);
  });
}

void QVCloudSyncController::processOperationOutput(const QVariantMap &output, bool operationAuthenticated) {
  if (!m_current || !m_enabled) return;
  const QVCloudSyncTransactionPtr t = m_current;
  auto d = std::make_shared<QVCloudSyncDeserializer>(t, output);
  const qsizetype size = output.value(QStringLiteral("values")).toList().size();
  if (d->success() || d->versionMismatch()) {
    if (QVCloudSyncClampsController::requiresUserOptIn(t)) m_authentication.resetAcceptedCredentials();
    m_authentication.setShouldAuthenticate(false);
    m_currentDeserializer = d;
    d->setDelegate(std::static_pointer_cast<QVCloudsyncDeserializeOperationDelegate>(shared_from_this()));
    d->deserialize();
  } else if (d->hasBackoff()) {
    m_clamps.backOffForTimeInterval(d->retrySeconds());
    cancelAllTransactions(QVCloudSyncError::serverClampErrorWithTransaction(t, d->retrySeconds()));
  } else if (d->unsupportedClient()) {
    m_clamps.setNetworkingBlocked();
    cancelAllTransactions(QVCloudSyncError::killSwitchErrorWithTransaction(t));
  } else if (d->validationError()) {
    m_clamps.backOffForTimeInterval(QVCloudSyncController_validationBackOff);
    cancelTransaction(t, QVCloudSyncError::serverClampErrorWithTransaction(t, QVCloudSyncController_validationBackOff));
  } else if (d->authenticationError()) {
    // A request that signed in and is still refused asks no further: a second sign-in would loop.
    if (!operationAuthenticated &&
        (!QVCloudSyncClampsController::requiresUserOptIn(t) || m_clamps.hasUserRecentlyAcceptedSync())) {
      m_clamps.clearAuthenticationRequest();
      m_authentication.setShouldAuthenticate(true);
      processCurrentTransaction();
    } else {
      transactionDidFail(t, QVCloudSyncError::storeAccountSessionExpiredWithTransaction(t));
    }
  } else if (d->genericError()) {
    NSLog(QStringLiteral("CloudSync generic error {status %@, %@ values}"), QString::number(d->status()),
          QString::number(size));
    m_clamps.backOffForTimeInterval(QVCloudSyncController_genericBackOff);
    cancelAllTransactions(QVCloudSyncError::serverClampErrorWithTransaction(t, QVCloudSyncController_genericBackOff));
  } else {
    // Missing or unknown status, or a back-off without seconds: the transaction ends as a failure
    // so that the queue moves on.
    NSLog(QStringLiteral("Cloudsync Error {status %@, %@ values}"),
          output.contains(QStringLiteral("status")) ? QString::number(d->status()) : QStringLiteral("missing"),
          QString::number(size));
    transactionDidFail(t, QVCloudSyncError::unknownErrorWithTransaction(t));
  }
}

void QVCloudSyncController::deserializeOperationDidFinish(const QVCloudSyncDeserializerPtr &deserializer,
                                                          bool shouldReschedule) {
  // The last merge may finish on any thread; the continuation runs on the queue.
  auto self = shared_from_this();
  performBlock([self, deserializer, shouldReschedule] {
    if (deserializer != self->m_currentDeserializer) return;
    deserializer->setDelegate({});
    self->m_currentDeserializer.reset();
    if (!shouldReschedule) {
      self->currentTransactionDidFinish();
    } else if (++self->m_immediateResends <= kMaxImmediateResends) {
      self->processCurrentTransaction();
    } else {
      // A server that conflicts with every resend would otherwise be asked again without pause.
      NSLog(QStringLiteral("CloudSync: version mismatch after %@ resends; backing off"),
            QString::number(kMaxImmediateResends));
      const QVCloudSyncTransactionPtr t = self->m_current;
      self->m_clamps.backOffForTimeInterval(QVCloudSyncController_genericBackOff);
      self->cancelAllTransactions(
          QVCloudSyncError::serverClampErrorWithTransaction(t, QVCloudSyncController_genericBackOff));
    }
  });
}

void QVCloudSyncController::currentTransactionDidFinish() {
  const QVCloudSyncTransactionPtr t = m_current;
  if (!t) return;
  auto self = shared_from_this();
  dispatch_async(dispatch_get_main_queue(), [self, t] {
    if (auto d = self->delegate()) d->transactionDidFinish(*self, t);
  });
  if (auto processor = t->processor()) processor->transactionDidFinish(t, true, nullptr);
  endBackgroundTask();
  removePending(t);
  m_current.reset();
  m_currentRequest.reset();
  processPendingTransactions();
}

// Failure and resolution

void QVCloudSyncController::transactionDidFail(const QVCloudSyncTransactionPtr &t, const QVCloudSyncErrorPtr &error) {
  if (t && t == m_current) endBackgroundTask();
  if (t)
    if (auto processor = t->processor()) processor->transactionDidFinish(t, false, error);
  auto self = shared_from_this();
  dispatch_async(dispatch_get_main_queue(), [self, error] {
    NSAssert(NSThread::isMainThread(), "Delegate calls should be done on the main thread");
    auto d = self->delegate();
    if (!d || !d->transactionDidFailWithError(*self, error))
      self->resolveError(error, QVCloudSyncErrorResolutionDefault);
  });
}

void QVCloudSyncController::resolveError(const QVCloudSyncErrorPtr &error, NSInteger resolution) {
  auto self = shared_from_this();
  performBlock([self, error, resolution] { self->p_resolveError(error, resolution); });
}

void QVCloudSyncController::p_resolveError(const QVCloudSyncErrorPtr &error, NSInteger resolution) {
  if (!error || QVCloudSyncController_isCancellation(error)) return;
  const bool outer = !m_resolvingError;
  m_resolvingError = true;
  if (outer) m_resolvingTransaction = error->transaction();
  if (error->transaction() == m_current || !m_current) m_clamps.clearDSIDCheckTimestamp();
  switch (resolution) {
  case QVCloudSyncErrorResolutionCancel: errorResolutionCancel(error); break;
  case QVCloudSyncErrorResolutionRetry: errorResolutionRetry(error); break;
  default: errorResolutionDefault(error); break;
  }
  if (outer) {
    m_resolvingError = false;
    m_resolvingTransaction.reset();
  }
}

void QVCloudSyncController::errorResolutionDefault(const QVCloudSyncErrorPtr &error) {
  const bool retry = error->isAuthenticationError() && error->transaction() && error->transaction() == m_current;
  p_resolveError(error, retry ? QVCloudSyncErrorResolutionRetry : QVCloudSyncErrorResolutionCancel);
}

void QVCloudSyncController::errorResolutionRetry(const QVCloudSyncErrorPtr &error) {
  if (error->isAuthenticationError()) {
    m_clamps.setUserAcceptedSyncTimestamp();
    m_authentication.resetAcceptedCredentials();
    if (!(error->code() == QVCloudSyncErrorNoStoreAccount && !m_authentication.DSID().isEmpty()))
      m_authentication.setShouldAuthenticate(true);
    processCurrentTransaction();
    return;
  }
  const QVCloudSyncTransactionPtr t = error->transaction();
  if (!t) return;
  // Out of the queue first, so that the transaction does not wait behind itself.
  if (t == m_current) dropCurrentTransaction();
  removePending(t);
  m_clamps.clearTimestampForTransaction(t);
  scheduleTransaction(t);
  processPendingTransactions();
}

void QVCloudSyncController::errorResolutionCancel(const QVCloudSyncErrorPtr &error) {
  if (error->isAuthenticationError())
    cancelAllTransactions(error);
  else if (error->transaction())
    cancelTransaction(error->transaction(), error);
  else
    processPendingTransactions();
}

void QVCloudSyncController::cancelScheduledTransaction(const QVCloudSyncTransactionPtr &t) {
  auto self = shared_from_this();
  performBlock([self, t] { self->cancelTransaction(t, QVCloudSyncError::transactionCancelledErrorWithTransaction(t)); });
}

void QVCloudSyncController::cancelTransaction(const QVCloudSyncTransactionPtr &t, QVCloudSyncErrorPtr error) {
  if (!t) return;
  error = error ? error->copyWithTransaction(t) : QVCloudSyncError::transactionCancelledErrorWithTransaction(t);
  const bool wasPending = std::find(m_pending.begin(), m_pending.end(), t) != m_pending.end();
  if (t == m_current) dropCurrentTransaction();
  // The transaction whose failure is being resolved was told already; every other one hears.
  if (wasPending && !(m_resolvingError && t == m_resolvingTransaction)) transactionDidFail(t, error);
  removePending(t);
  processPendingTransactions();
}

void QVCloudSyncController::cancelAllTransactions(const QVCloudSyncErrorPtr &error) {
  const std::vector<QVCloudSyncTransactionPtr> snapshot = m_pending;
  for (const auto &t : snapshot)
    cancelTransaction(t, error->copyWithTransaction(t));
  m_pending.clear();
}

void QVCloudSyncController::dropCurrentTransaction() {
  m_operationQueue->cancelAllOperations();
  endBackgroundTask();
  m_current.reset();
  m_currentRequest.reset();
  m_currentDeserializer.reset();
}

void QVCloudSyncController::removePending(const QVCloudSyncTransactionPtr &t) {
  m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), t), m_pending.end());
}

// Background task

void QVCloudSyncController::beginBackgroundTask() {
  endBackgroundTask();
  auto app = UIApplication::sharedApplication();
  auto held = std::make_shared<UIBackgroundTaskIdentifier>(UIBackgroundTaskInvalid);
  std::weak_ptr<QVCloudSyncController> weak = weak_from_this();
  *held = app->beginBackgroundTaskWithExpirationHandler([weak, held] {
    auto self = weak.lock();
    const UIBackgroundTaskIdentifier id = *held;
    if (!self) {
      UIApplication::sharedApplication()->endBackgroundTask(id);
      return;
    }
    self->performBlock([self, id] {
      if (self->m_backgroundTask == id) self->endBackgroundTask();
    });
  });
  m_backgroundTask = *held;
}

void QVCloudSyncController::endBackgroundTask() {
  if (m_backgroundTask == UIBackgroundTaskInvalid) return;
  UIApplication::sharedApplication()->endBackgroundTask(m_backgroundTask);
  m_backgroundTask = UIBackgroundTaskInvalid;
}

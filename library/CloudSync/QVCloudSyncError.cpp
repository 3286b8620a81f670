#include "QVCloudSyncError.h"

namespace {

QVCloudSyncErrorPtr QVCloudSyncError_withRetry(NSInteger code, const QString &text, const QVCloudSyncTransactionPtr &t,
                                               double retrySeconds) {
  QVariantMap info;
  if (retrySeconds != 0) info.insert(QVCloudSyncRetrySecondsKey, retrySeconds);
  return QVCloudSyncError::cloudSyncErrorWithCode(code, text, t, info);
}

} // namespace

QVCloudSyncErrorPtr QVCloudSyncError::cloudSyncErrorWithCode(NSInteger code, const QString &localizedDescription,
                                                             const QVCloudSyncTransactionPtr &transaction,
                                                             QVariantMap userInfo) {
  userInfo.insert(NSLocalizedDescriptionKey, localizedDescription);
  return std::make_shared<QVCloudSyncError>(code, std::move(userInfo), transaction);
}

QVCloudSyncErrorPtr QVCloudSyncError::unknownErrorWithTransaction(const QVCloudSyncTransactionPtr &t) {
  return cloudSyncErrorWithCode(QVCloudSyncErrorUnknown, QStringLiteral("QVCloudSyncErrorUnknown"), t);
}

QVCloudSyncErrorPtr QVCloudSyncError::noStoreAccountErrorWithTransaction(const QVCloudSyncTransactionPtr &t) {
  return cloudSyncErrorWithCode(QVCloudSyncErrorNoStoreAccount, QStringLiteral("QVCloudSyncErrorNoStoreAccount"), t);
}

QVCloudSyncErrorPtr QVCloudSyncError::storeLoggedOutErrorWithPreviousStoreAccountText(
    const QString &previous, const QVCloudSyncTransactionPtr &t) {
  QVariantMap info;
  if (!previous.isNull()) info.insert(QVCloudSyncPreviousStoreAccountKey, previous);
  return cloudSyncErrorWithCode(QVCloudSyncErrorStoreAccountLoggedOut,
                                QStringLiteral("QVCloudSyncErrorStoreAccountLoggedOut"), t, info);
}

QVCloudSyncErrorPtr QVCloudSyncError::storeAccountMismatchErrorWithPreviousStoreAccountText(
    const QString &previous, const QString &current, const QVCloudSyncTransactionPtr &t) {
  QVariantMap info;
  if (!previous.isNull()) info.insert(QVCloudSyncPreviousStoreAccountKey, previous);
  if (!current.isNull()) info.insert(QVCloudSyncCurrentStoreAccountKey, current);
  return cloudSyncErrorWithCode(QVCloudSyncErrorStoreAccountMismatch,
                                QStringLiteral("QVCloudSyncErrorStoreAccountMismatch"), t, info);
}

QVCloudSyncErrorPtr QVCloudSyncError::storeAccountSessionExpiredWithTransaction(const QVCloudSyncTransactionPtr &t) {
  return cloudSyncErrorWithCode(QVCloudSyncErrorStoreAccountSessionExpired,
                                QStringLiteral("QVCloudSyncErrorStoreAccountSessionExpired"), t);
}

QVCloudSyncErrorPtr QVCloudSyncError::userCancelledSignInErrorWithTransaction(const QVCloudSyncTransactionPtr &t) {
  return cloudSyncErrorWithCode(QVCloudSyncErrorUserCancelledSignIn,
                                QStringLiteral("QVCloudSyncErrorStoreAccountUserCancelledSignedIn"), t);
}

QVCloudSyncErrorPtr
QVCloudSyncError::userEnteredWrongCredentialsErrorWithTransaction(const QVCloudSyncTransactionPtr &t) {
  return cloudSyncErrorWithCode(QVCloudSyncErrorUserEnteredWrongCredentials,
                                QStringLiteral("QVCloudSyncErrorStoreAccountUserEnteredWrongCredentials"), t);
}

QVCloudSyncErrorPtr QVCloudSyncError::serverClampErrorWithTransaction(const QVCloudSyncTransactionPtr &t,
                                                                      double retrySeconds) {
  return QVCloudSyncError_withRetry(QVCloudSyncErrorServerClamp, QStringLiteral("QVCloudSyncErrorServerClamp"), t,
                                    retrySeconds);
}

QVCloudSyncErrorPtr QVCloudSyncError::userClampErrorWithTransaction(const QVCloudSyncTransactionPtr &t,
                                                                    double retrySeconds) {
  return QVCloudSyncError_withRetry(QVCloudSyncErrorUserClamp, QStringLiteral("QVCloudSyncErrorUserClamp"), t,
                                    retrySeconds);
}

QVCloudSyncErrorPtr QVCloudSyncError::networkingBlockedErrorWithTransaction(const QVCloudSyncTransactionPtr &t) {
  return cloudSyncErrorWithCode(QVCloudSyncErrorNetworkingBlocked,
                                QStringLiteral("QVCloudSyncErrorNetworkingBlocked"), t);
}

QVCloudSyncErrorPtr QVCloudSyncError::killSwitchErrorWithTransaction(const QVCloudSyncTransactionPtr &t) {
  return cloudSyncErrorWithCode(QVCloudSyncErrorKillSwitch, QStringLiteral("QVCloudSyncErrorKillSwitch"), t);
}

QVCloudSyncErrorPtr QVCloudSyncError::cloudSyncDisabledErrorWithTransaction(const QVCloudSyncTransactionPtr &t) {
  return cloudSyncErrorWithCode(QVCloudSyncErrorDisabled, QStringLiteral("QVCloudSyncErrorDisabled"), t);
}

QVCloudSyncErrorPtr QVCloudSyncError::transactionMissingURLErrorWithTransaction(const QVCloudSyncTransactionPtr &t) {
  return cloudSyncErrorWithCode(QVCloudSyncErrorMissingURL, QStringLiteral("QVCloudSyncErrorMissingURL"), t);
}

QVCloudSyncErrorPtr
QVCloudSyncError::transactionMissingDomainErrorWithTransaction(const QVCloudSyncTransactionPtr &t) {
  return cloudSyncErrorWithCode(QVCloudSyncErrorMissingDomain, QStringLiteral("QVCloudSyncErrorMissingDomain"), t);
}

QVCloudSyncErrorPtr QVCloudSyncError::transactionCancelledErrorWithTransaction(const QVCloudSyncTransactionPtr &t) {
  return cloudSyncErrorWithCode(QVCloudSyncErrorCancelled, QStringLiteral("QVCloudSyncErrorCancelled"), t);
}

QVCloudSyncErrorPtr QVCloudSyncError::delegateCancelledErrorWithTransaction(const QVCloudSyncTransactionPtr &t) {
  return cloudSyncErrorWithCode(QVCloudSyncErrorDelegateCancelled,
                                QStringLiteral("QVCloudSyncErrorDelegateCancelled"), t);
}

bool QVCloudSyncError::isAuthenticationError() const { return code() <= -1001 && code() >= -1004; }

bool QVCloudSyncError::isAccountsChangedError() const {
  return code() == QVCloudSyncErrorNoStoreAccount || code() == QVCloudSyncErrorStoreAccountMismatch;
}

bool QVCloudSyncError::isClampError() const { return code() <= -2001 && code() >= -2004; }

bool QVCloudSyncError::isTransactionCancelledError() const {
  return code() == QVCloudSyncErrorCancelled || code() == QVCloudSyncErrorDelegateCancelled;
}

bool QVCloudSyncError::isTransactionMissingInformationError() const {
  return code() == QVCloudSyncErrorMissingURL || code() == QVCloudSyncErrorMissingDomain;
}

bool QVCloudSyncError::isRecoverableError() const {
  switch (code()) {
  case QVCloudSyncErrorCancelled:
  case QVCloudSyncErrorDelegateCancelled:
  case QVCloudSyncErrorUserCancelledSignIn:
  case QVCloudSyncErrorUserEnteredWrongCredentials:
  case QVCloudSyncErrorKillSwitch: return false;
  default: return true;
  }
}

QString QVCloudSyncError::description() const {
  return QStringLiteral("<QVCloudSyncError: 0x%1> \"%2\"")
      .arg(quintptr(this), 0, 16)
      .arg(userInfo().value(NSLocalizedDescriptionKey).toString());
}

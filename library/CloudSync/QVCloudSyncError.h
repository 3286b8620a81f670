#pragma once
// The error of the cloud sync client: one domain, fixed codes whose description is a fixed
// identifier, the transaction that failed (may be nil) and predicates that group the codes.

#include "Foundation/NSError.h"

#include <QString>

#include <memory>

class QVCloudSyncTransaction;
using QVCloudSyncTransactionPtr = std::shared_ptr<QVCloudSyncTransaction>;
class QVCloudSyncError;
using QVCloudSyncErrorPtr = std::shared_ptr<QVCloudSyncError>;

inline const QString QVCloudSyncErrorDomain = QStringLiteral("QVCloudSyncErrorDomain");
inline const QString QVCloudSyncPreviousStoreAccountKey = QStringLiteral("QVCloudSyncPreviousStoreAccountKey");
inline const QString QVCloudSyncCurrentStoreAccountKey = QStringLiteral("QVCloudSyncCurrentStoreAccountKey");
inline const QString QVCloudSyncRetrySecondsKey = QStringLiteral("QVCloudSyncRetrySecondsKey");

enum QVCloudSyncErrorCode : NSInteger {
  QVCloudSyncErrorUnknown = -1,
  QVCloudSyncErrorNoStoreAccount = -1001,
  QVCloudSyncErrorStoreAccountLoggedOut = -1002,
  QVCloudSyncErrorStoreAccountMismatch = -1003,
  QVCloudSyncErrorStoreAccountSessionExpired = -1004,
  QVCloudSyncErrorUserCancelledSignIn = -1005,
  QVCloudSyncErrorUserEnteredWrongCredentials = -1006,
  QVCloudSyncErrorServerClamp = -2002,
  QVCloudSyncErrorUserClamp = -2003,
  QVCloudSyncErrorNetworkingBlocked = -2004,
  QVCloudSyncErrorKillSwitch = -2005,
  QVCloudSyncErrorDisabled = -2006,
  QVCloudSyncErrorMissingURL = -3001,
  QVCloudSyncErrorMissingDomain = -3002,
  QVCloudSyncErrorCancelled = -4001,
  QVCloudSyncErrorDelegateCancelled = -4002,
};

class QVCloudSyncError : public NSError {
public:
  QVCloudSyncError(NSInteger code, QVariantMap userInfo, QVCloudSyncTransactionPtr transaction)
      : NSError(QVCloudSyncErrorDomain, code, std::move(userInfo)), m_transaction(std::move(transaction)) {}

  static QVCloudSyncErrorPtr cloudSyncErrorWithCode(NSInteger code, const QString &localizedDescription,
                                                    const QVCloudSyncTransactionPtr &transaction,
                                                    QVariantMap userInfo = {});
  static QVCloudSyncErrorPtr unknownErrorWithTransaction(const QVCloudSyncTransactionPtr &t);
  static QVCloudSyncErrorPtr noStoreAccountErrorWithTransaction(const QVCloudSyncTransactionPtr &t);
  static QVCloudSyncErrorPtr storeLoggedOutErrorWithPreviousStoreAccountText(const QString &previous,
                                                                             const QVCloudSyncTransactionPtr &t);
  static QVCloudSyncErrorPtr storeAccountMismatchErrorWithPreviousStoreAccountText(
      const QString &previous, const QString &current, const QVCloudSyncTransactionPtr &t);
  static QVCloudSyncErrorPtr storeAccountSessionExpiredWithTransaction(const QVCloudSyncTransactionPtr &t);
  static QVCloudSyncErrorPtr userCancelledSignInErrorWithTransaction(const QVCloudSyncTransactionPtr &t);
  static QVCloudSyncErrorPtr userEnteredWrongCredentialsErrorWithTransaction(const QVCloudSyncTransactionPtr &t);
  static QVCloudSyncErrorPtr serverClampErrorWithTransaction(const QVCloudSyncTransactionPtr &t, double retrySeconds);
  static QVCloudSyncErrorPtr userClampErrorWithTransaction(const QVCloudSyncTransactionPtr &t, double retrySeconds);
  static QVCloudSyncErrorPtr networkingBlockedErrorWithTransaction(const QVCloudSyncTransactionPtr &t);
  static QVCloudSyncErrorPtr killSwitchErrorWithTransaction(const QVCloudSyncTransactionPtr &t);
  static QVCloudSyncErrorPtr cloudSyncDisabledErrorWithTransaction(const QVCloudSyncTransactionPtr &t);
  static QVCloudSyncErrorPtr transactionMissingURLErrorWithTransaction(const QVCloudSyncTransactionPtr &t);
  static QVCloudSyncErrorPtr transactionMissingDomainErrorWithTransaction(const QVCloudSyncTransactionPtr &t);
  static QVCloudSyncErrorPtr transactionCancelledErrorWithTransaction(const QVCloudSyncTransactionPtr &t);
  static QVCloudSyncErrorPtr delegateCancelledErrorWithTransaction(const QVCloudSyncTransactionPtr &t);

  // A copy that carries another transaction.
  QVCloudSyncErrorPtr copyWithTransaction(const QVCloudSyncTransactionPtr &t) const {
    return std::make_shared<QVCloudSyncError>(code(), userInfo(), t);
  }

  const QVCloudSyncTransactionPtr &transaction() const { return m_transaction; }
  void setTransaction(QVCloudSyncTransactionPtr t) { m_transaction = std::move(t); }

  bool isAuthenticationError() const;
  bool isAccountsChangedError() const;
  bool isClampError() const;
  bool isTransactionCancelledError() const;
  bool isTransactionMissingInformationError() const;
  bool isRecoverableError() const;

  QString previousStoreAccountKey() const { return userInfo().value(QVCloudSyncPreviousStoreAccountKey).toString(); }
  QString currentStoreAccountKey() const { return userInfo().value(QVCloudSyncCurrentStoreAccountKey).toString(); }
  double retrySeconds() const { return userInfo().value(QVCloudSyncRetrySecondsKey).toDouble(); }

  // <QVCloudSyncError: 0x…> "QVCloudSyncErrorServerClamp"
  QString description() const;

private:
  QVCloudSyncTransactionPtr m_transaction;
};

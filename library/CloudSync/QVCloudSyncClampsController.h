#pragma once
// Whether a transaction may be scheduled now: the kill-switch block, the server's back-off, the
// pause after a cancelled sign-in, a pending account check and a rate limit per kind of
// transaction. Times are seconds since the reference date on the one clock (0: unset) and live in
// memory only.

#include "QVCloudSyncError.h"
#include "QVCloudSyncTransaction.h"

#include <QVariantMap>

#include <atomic>
#include <mutex>

inline const QString kQVCloudSyncClampsControllerHitDictionaryHitsKey =
    QStringLiteral("kQVCloudSyncClampsControllerHitDictionaryHitsKey");
inline const QString kQVcloudSyncClampsControllerHitDictionaryDateKey =
    QStringLiteral("kQVcloudSyncClampsControllerHitDictionaryDateKey");

class QVCloudSyncClampsController {
public:
  static constexpr double kRateWindow = 3;
  static constexpr int kMaximumHitsPerWindow = 10;
  static constexpr double kUserAcceptedSyncRecent = 60;
  static constexpr double kUserCancelledSignInPause = 86400;
  static constexpr double kNetworkingBlock = 31536000;
  static constexpr double kMinimumAuthenticationGap = 1;

  // The five checks in order; the first refusal sets `error`.
  bool canScheduleTransaction(const QVCloudSyncTransactionPtr &t, QVCloudSyncErrorPtr *error);
  void setTimestampForTransaction(const QVCloudSyncTransactionPtr &t);
  void clearTimestampForTransaction(const QVCloudSyncTransactionPtr &t);

  void setDSIDCheckTimestamp() { m_dsidCheckTimestamp = rightNow(); }
  void clearDSIDCheckTimestamp() { m_dsidCheckTimestamp = 0; }
  void setAuthenticationRequest() { m_authenticationNeededTimestamp = rightNow(); }
  void clearAuthenticationRequest() { m_authenticationNeededTimestamp = 0; }
  bool hasAuthenticatedTooRecentlyForTransaction(const QVCloudSyncTransactionPtr &t, QVCloudSyncErrorPtr *error);
  void setUserAcceptedSyncTimestamp() { m_userAcceptedSyncTimestamp = rightNow(); }
  void clearUserAcceptedSyncTimestamp() { m_userAcceptedSyncTimestamp = 0; }
  bool hasUserRecentlyAcceptedSync();
  void setUserCancelledSignIn() { m_userCancelledSignInBackOffUntil = rightNow() + kUserCancelledSignInPause; }
  void clearUserCancelledSignIn() { m_userCancelledSignInBackOffUntil = 0; }
  // The back-off ends at the later of its current end and now + `seconds`.
  void backOffForTimeInterval(double seconds);
  void clearBackOff() { m_backOffUntil = 0; }
  void setNetworkingBlocked() { m_networkingBlockedUntil = rightNow() + kNetworkingBlock; }
  void clearNetworkingBlocked() { m_networkingBlockedUntil = 0; }
  bool isNetworkingBlocked() const;
  void reset();

  double dsidCheckTimestamp() const { return m_dsidCheckTimestamp; }
  double backOffUntil() const { return m_backOffUntil; }
  double networkingBlockedUntil() const { return m_networkingBlockedUntil; }
  double userCancelledSignInBackOffUntil() const { return m_userCancelledSignInBackOffUntil; }
  double authenticationNeededTimestamp() const { return m_authenticationNeededTimestamp; }
  // The hit record of the transaction's kind; empty when none.
  QVariantMap hitRecordForTransaction(const QVCloudSyncTransactionPtr &t) const;

  QString description() const;

  // "type-processor class-key count": what the rate limit counts together.
  static QString keyForTransaction(const QVCloudSyncTransactionPtr &t);
  // A processor that does not say requires the user's opt-in.
  static bool requiresUserOptIn(const QVCloudSyncTransactionPtr &t);

private:
  static double rightNow();
  bool canScheduleBasedOfNetworkingBlocked(QVCloudSyncErrorPtr *error, const QVCloudSyncTransactionPtr &t);
  bool canScheduleBasedOnBackOff(QVCloudSyncErrorPtr *error, const QVCloudSyncTransactionPtr &t);
  bool canScheduleBasedOnUserCancelledSignIn(QVCloudSyncErrorPtr *error, const QVCloudSyncTransactionPtr &t);
  bool canScheduleBasedOnDSIDCheck(QVCloudSyncErrorPtr *error, const QVCloudSyncTransactionPtr &t);
  bool canScheduleBasedOnType(QVCloudSyncErrorPtr *error, const QVCloudSyncTransactionPtr &t);

  mutable std::mutex m_mutex; // guards m_transactionClamps
  QVariantMap m_transactionClamps;
  std::atomic<double> m_dsidCheckTimestamp{0};
  std::atomic<double> m_authenticationNeededTimestamp{0};
  std::atomic<double> m_userAcceptedSyncTimestamp{0};
  std::atomic<double> m_networkingBlockedUntil{0};
  std::atomic<double> m_backOffUntil{0};
  std::atomic<double> m_userCancelledSignInBackOffUntil{0};
};

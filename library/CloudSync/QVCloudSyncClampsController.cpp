#include "QVCloudSyncClampsController.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSDate.h"

#include <cmath>

namespace {

void QVCloudSyncClampsController_set(QVCloudSyncErrorPtr *out, QVCloudSyncErrorPtr error) {
  if (out) *out = std::move(error);
}

QString QVCloudSyncClampsController_date(double seconds) {
  return seconds == 0 ? QStringLiteral("(unset)") : NSDate::dateWithTimeIntervalSinceReferenceDate(seconds).description();
}

} // namespace

double QVCloudSyncClampsController::rightNow() { return NSClock::now(); }

QString QVCloudSyncClampsController::keyForTransaction(const QVCloudSyncTransactionPtr &t) {
  const auto processor = t->processor();
  return QStringLiteral("%1-%2-%3")
      .arg(t->type())
      .arg(processor ? processor->className() : QStringLiteral("(null)"))
      .arg(t->keys().size());
}

bool QVCloudSyncClampsController::requiresUserOptIn(const QVCloudSyncTransactionPtr &t) {
  const auto processor = t->processor();
  return !processor || processor->requiresUserOptInForTransaction(t).value_or(true);
}

bool QVCloudSyncClampsController::canScheduleTransaction(const QVCloudSyncTransactionPtr &t,
                                                         QVCloudSyncErrorPtr *error) {
  return canScheduleBasedOfNetworkingBlocked(error, t) && canScheduleBasedOnBackOff(error, t) &&
         canScheduleBasedOnUserCancelledSignIn(error, t) && canScheduleBasedOnDSIDCheck(error, t) &&
         canScheduleBasedOnType(error, t);
}

bool QVCloudSyncClampsController::canScheduleBasedOfNetworkingBlocked(QVCloudSyncErrorPtr *error,
                                                                      const QVCloudSyncTransactionPtr &t) {
  const double until = m_networkingBlockedUntil;
  if (until == 0) return true;
  if (until > rightNow()) {
    QVCloudSyncClampsController_set(error, QVCloudSyncError::networkingBlockedErrorWithTransaction(t));
    return false;
  }
  m_networkingBlockedUntil = 0;
  return true;
}

bool QVCloudSyncClampsController::canScheduleBasedOnBackOff(QVCloudSyncErrorPtr *error,
                                                            const QVCloudSyncTransactionPtr &t) {
  const double until = m_backOffUntil, now = rightNow();
  if (until == 0) return true;
  if (now > until) {
    m_backOffUntil = 0;
    return true;
  }
  QVCloudSyncClampsController_set(error, QVCloudSyncError::serverClampErrorWithTransaction(t, until - now));
  return false;
}

bool QVCloudSyncClampsController::canScheduleBasedOnUserCancelledSignIn(QVCloudSyncErrorPtr *error,
                                                                        const QVCloudSyncTransactionPtr &t) {
  if (!requiresUserOptIn(t)) return true;
  const double until = m_userCancelledSignInBackOffUntil, now = rightNow();
  if (until == 0) return true;
  if (now > until) {
    m_userCancelledSignInBackOffUntil = 0;
    return true;
  }
  QVCloudSyncClampsController_set(error, QVCloudSyncError::userClampErrorWithTransaction(t, until - now));
  return false;
}

bool QVCloudSyncClampsController::canScheduleBasedOnDSIDCheck(QVCloudSyncErrorPtr *error,
                                                              const QVCloudSyncTransactionPtr &t) {
  if (!requiresUserOptIn(t) || m_dsidCheckTimestamp == 0) return true;
  QVCloudSyncClampsController_set(error, QVCloudSyncError::userClampErrorWithTransaction(t, 0));
  return false;
}

bool QVCloudSyncClampsController::canScheduleBasedOnType(QVCloudSyncErrorPtr *error,
                                                         const QVCloudSyncTransactionPtr &t) {
  const QString key = keyForTransaction(t);
  std::lock_guard lock(m_mutex);
  const auto it = m_transactionClamps.constFind(key);
  if (it == m_transactionClamps.constEnd()) return true;
  const QVariantMap record = it->toMap();
  const double first =
      record.value(kQVcloudSyncClampsControllerHitDictionaryDateKey).value<NSDate>().timeIntervalSinceReferenceDate();
  const double elapsed = std::fabs(rightNow() - first);
  if (elapsed > kRateWindow) {
    m_transactionClamps.remove(key);
    return true;
  }
  if (record.value(kQVCloudSyncClampsControllerHitDictionaryHitsKey).toInt() > kMaximumHitsPerWindow - 1) {
    QVCloudSyncClampsController_set(error, QVCloudSyncError::serverClampErrorWithTransaction(t, kRateWindow - elapsed));
    return false;
  }
  return true;
}

void QVCloudSyncClampsController::setTimestampForTransaction(const QVCloudSyncTransactionPtr &t) {
  const QString key = keyForTransaction(t);
  std::lock_guard lock(m_mutex);
  QVariantMap record = m_transactionClamps.value(key).toMap();
  if (record.isEmpty()) {
    record.insert(kQVCloudSyncClampsControllerHitDictionaryHitsKey, 1);
    record.insert(kQVcloudSyncClampsControllerHitDictionaryDateKey,
                  QVariant::fromValue(NSDate::dateWithTimeIntervalSinceReferenceDate(rightNow())));
  } else {
    record.insert(kQVCloudSyncClampsControllerHitDictionaryHitsKey,
                  record.value(kQVCloudSyncClampsControllerHitDictionaryHitsKey).toInt() + 1);
  }
  m_transactionClamps.insert(key, record);
}

void QVCloudSyncClampsController::clearTimestampForTransaction(const QVCloudSyncTransactionPtr &t) {
  std::lock_guard lock(m_mutex);
  m_transactionClamps.remove(keyForTransaction(t));
}

QVariantMap QVCloudSyncClampsController::hitRecordForTransaction(const QVCloudSyncTransactionPtr &t) const {
  std::lock_guard lock(m_mutex);
  return m_transactionClamps.value(keyForTransaction(t)).toMap();
}

bool QVCloudSyncClampsController::hasAuthenticatedTooRecentlyForTransaction(const QVCloudSyncTransactionPtr &t,
                                                                            QVCloudSyncErrorPtr *error) {
  const double elapsed = rightNow() - m_authenticationNeededTimestamp;
  if (elapsed < kMinimumAuthenticationGap) {
    QVCloudSyncClampsController_set(error,
                                    QVCloudSyncError::userClampErrorWithTransaction(t, kMinimumAuthenticationGap - elapsed));
    return true;
  }
  return false;
}

bool QVCloudSyncClampsController::hasUserRecentlyAcceptedSync() {
  const double accepted = m_userAcceptedSyncTimestamp;
  if (accepted != 0 && rightNow() - accepted <= kUserAcceptedSyncRecent) return true;
  m_userAcceptedSyncTimestamp = 0;
  return false;
}

void QVCloudSyncClampsController::backOffForTimeInterval(double seconds) {
  const double until = rightNow() + seconds;
  double current = m_backOffUntil;
  while (current < until && !m_backOffUntil.compare_exchange_weak(current, until)) {
  }
}

bool QVCloudSyncClampsController::isNetworkingBlocked() const {
  const double until = m_networkingBlockedUntil;
  return until != 0 && until > rightNow();
}

void QVCloudSyncClampsController::reset() {
  {
    std::lock_guard lock(m_mutex);
    m_transactionClamps.clear();
  }
  m_dsidCheckTimestamp = 0;
  m_authenticationNeededTimestamp = 0;
  m_backOffUntil = 0;
  m_networkingBlockedUntil = 0;
  m_userAcceptedSyncTimestamp = 0;
  m_userCancelledSignInBackOffUntil = 0;
}

QString QVCloudSyncClampsController::description() const {
  QStringList lines{QStringLiteral("now: %1").arg(QVCloudSyncClampsController_date(rightNow()))};
  {
    std::lock_guard lock(m_mutex);
    for (auto it = m_transactionClamps.constBegin(); it != m_transactionClamps.constEnd(); ++it) {
      const QVariantMap r = it->toMap();
      lines.append(QStringLiteral("%1: %2 hits since %3")
                       .arg(it.key())
                       .arg(r.value(kQVCloudSyncClampsControllerHitDictionaryHitsKey).toInt())
                       .arg(r.value(kQVcloudSyncClampsControllerHitDictionaryDateKey).value<NSDate>().description()));
    }
  }
  lines.append(QStringLiteral("dsidCheckTimestamp: %1").arg(QVCloudSyncClampsController_date(m_dsidCheckTimestamp)));
  lines.append(QStringLiteral("authenticationNeededTimestamp: %1")
                   .arg(QVCloudSyncClampsController_date(m_authenticationNeededTimestamp)));
  lines.append(QStringLiteral("userAcceptedSyncTimestamp: %1")
                   .arg(QVCloudSyncClampsController_date(m_userAcceptedSyncTimestamp)));
  lines.append(
      QStringLiteral("networkingBlockedUntil: %1").arg(QVCloudSyncClampsController_date(m_networkingBlockedUntil)));
  lines.append(QStringLiteral("backOffUntil: %1").arg(QVCloudSyncClampsController_date(m_backOffUntil)));
  lines.append(QStringLiteral("userCancelledSignInBackOffUntil: %1")
                   .arg(QVCloudSyncClampsController_date(m_userCancelledSignInBackOffUntil)));
  return lines.join(QLatin1Char('\n'));
}

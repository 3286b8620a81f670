#include "EDAlertCloudSyncErrorHandle.h"

QString EDAlertCloudSyncErrorHandle::message() const {
  const QString message = text(kQVCloudSyncErrorHandleUserInfoKey_Message);
  if (!m_error || m_error->code() != QVCloudSyncErrorStoreAccountMismatch) return message;
  const QString current = m_error->currentStoreAccountKey();
  if (!current.isEmpty()) {
    // The account name is the user's: only the format's placeholder takes it.
    QString out = message;
    if (const qsizetype at = out.indexOf(QLatin1String("%@")); at >= 0) out.replace(at, 2, current);
    return out;
  }
  const QString alternative = text(kQVCloudSyncErrorHandlerUserInfoKey_AltMessage);
  return alternative.isEmpty() ? message : alternative;
}

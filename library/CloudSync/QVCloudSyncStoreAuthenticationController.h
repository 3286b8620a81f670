#pragma once
// Which store account the user accepted for sync (kept in the standard user defaults), and
// whether the next request signs the store account in. Also the user's two sync switches.

#include "QVCloudSyncError.h"
#include "QVCloudSyncTransaction.h"

#include <QString>

#include <atomic>

class QVCloudSyncStoreAuthenticationController {
public:
  const QString &acceptedDSIDUserDefaultsKey() const { return m_acceptedDSIDKey; }
  const QString &acceptedDSIDTextUserDefaultsKey() const { return m_acceptedDSIDTextKey; }

  // Valid when a sign-in is due anyway, or the active account is the accepted one.
  bool isAuthenticationValidForTransaction(const QVCloudSyncTransactionPtr &t, QVCloudSyncErrorPtr *error) const;
  bool shouldForceAuthenticationForTransaction(const QVCloudSyncTransactionPtr &t) const;
  // -1001 with no accepted account, -1003 with another active account, -1002 with none; null
  // when the processor needs no opt-in.
  QVCloudSyncErrorPtr authenticationErrorsForTransaction(const QVCloudSyncTransactionPtr &t) const;
  // The active account becomes the accepted one.
  void resetAcceptedCredentials();

  QString acceptedDSID() const;
  void setAcceptedDSID(const QString &dsid);
  QString acceptedDSIDText() const;
  void setAcceptedDSIDText(const QString &text);
  // The active store account's identifier and name; null when none is signed in.
  QString DSID() const;
  QString DSIDText() const;
  bool shouldAuthenticate() const { return m_shouldAuthenticate; }
  void setShouldAuthenticate(bool should) { m_shouldAuthenticate = should; }

private:
  const QString m_acceptedDSIDKey = QStringLiteral("QVCloudSync.LastDsid");
  const QString m_acceptedDSIDTextKey = QStringLiteral("QVCloudSync.LastDsidText");
  std::atomic<bool> m_shouldAuthenticate{false};
};

inline const QString kQVSyncUserDefaultsWillChangeNotification =
    QStringLiteral("QVSyncUserDefaultsWillChangeNotification");
inline const QString kQVSyncUserDefaultsDidChangeNotification =
    QStringLiteral("QVSyncUserDefaultsDidChangeNotification");

// "PGNimbralEnabled" and "PGNimbralEnabled.Collections", both YES until set. A setter posts the
// will- and did-change notifications with {"key": "annotationSyncEnabled" or
// "collectionSyncEnabled"} around the write.
class QVSyncUserDefaults {
public:
  static bool isAnnotationSyncEnabled();
  static void setAnnotationSyncEnabled(bool enabled);
  static bool isCollectionSyncEnabled();
  static void setCollectionSyncEnabled(bool enabled);
};

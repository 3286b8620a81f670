#include "QVCloudSyncStoreAuthenticationController.h"

#include "QVCloudSyncClampsController.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Store/KSAccountStore.h"

bool QVCloudSyncStoreAuthenticationController::isAuthenticationValidForTransaction(const QVCloudSyncTransactionPtr &t,
                                                                                   QVCloudSyncErrorPtr *error) const {
  if (shouldForceAuthenticationForTransaction(t)) return true;
  const QString dsid = DSID(), accepted = acceptedDSID();
  if (!dsid.isEmpty() && !accepted.isEmpty() && dsid == accepted) return true;
  if (error) *error = authenticationErrorsForTransaction(t);
  return false;
}

bool QVCloudSyncStoreAuthenticationController::shouldForceAuthenticationForTransaction(
    const QVCloudSyncTransactionPtr &) const {
  return m_shouldAuthenticate;
}

QVCloudSyncErrorPtr
QVCloudSyncStoreAuthenticationController::authenticationErrorsForTransaction(const QVCloudSyncTransactionPtr &t) const {
  if (!QVCloudSyncClampsController::requiresUserOptIn(t)) return nullptr;
  if (acceptedDSID().isEmpty()) return QVCloudSyncError::noStoreAccountErrorWithTransaction(t);
  if (!DSID().isEmpty())
    return QVCloudSyncError::storeAccountMismatchErrorWithPreviousStoreAccountText(acceptedDSIDText(), DSIDText(), t);
  return QVCloudSyncError::storeLoggedOutErrorWithPreviousStoreAccountText(acceptedDSIDText(), t);
}

void QVCloudSyncStoreAuthenticationController::resetAcceptedCredentials() {
  setAcceptedDSID(DSID());
  setAcceptedDSIDText(DSIDText());
  (void)NSUserDefaults::standardUserDefaults()->synchronize();
}

QString QVCloudSyncStoreAuthenticationController::acceptedDSID() const {
  return NSUserDefaults::standardUserDefaults()->stringForKey(m_acceptedDSIDKey);
}

void QVCloudSyncStoreAuthenticationController::setAcceptedDSID(const QString &dsid) {
  NSUserDefaults::standardUserDefaults()->setObject(dsid.isNull() ? QVariant() : QVariant(dsid), m_acceptedDSIDKey);
}

QString QVCloudSyncStoreAuthenticationController::acceptedDSIDText() const {
  return NSUserDefaults::standardUserDefaults()->stringForKey(m_acceptedDSIDTextKey);
}

void QVCloudSyncStoreAuthenticationController::setAcceptedDSIDText(const QString &text) {
  NSUserDefaults::standardUserDefaults()->setObject(text.isNull() ? QVariant() : QVariant(text),
                                                    m_acceptedDSIDTextKey);
}

QString QVCloudSyncStoreAuthenticationController::DSID() const {
  const auto account = KSAccountStore::defaultStore()->activeAccount();
  return account ? QString::number(account->uniqueIdentifier()) : QString();
}

QString QVCloudSyncStoreAuthenticationController::DSIDText() const {
  const auto account = KSAccountStore::defaultStore()->activeAccount();
  return account ? account->accountName() : QString();
}

namespace {

const QString QVSyncUserDefaults_annotationKey = QStringLiteral("PGNimbralEnabled");
const QString QVSyncUserDefaults_collectionKey = QStringLiteral("PGNimbralEnabled.Collections");

NSUserDefaultsPtr QVSyncUserDefaults_defaults() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->registerDefaults({{QVSyncUserDefaults_annotationKey, true}, {QVSyncUserDefaults_collectionKey, true}});
  return defaults;
}

void QVSyncUserDefaults_set(const QString &defaultsKey, const QString &key, bool enabled) {
  auto center = NSNotificationCenter::defaultCenter();
  const QVariantMap info{{QStringLiteral("key"), key}};
  center->postNotificationName(kQVSyncUserDefaultsWillChangeNotification, {}, info);
  QVSyncUserDefaults_defaults()->setBool(enabled, defaultsKey);
  center->postNotificationName(kQVSyncUserDefaultsDidChangeNotification, {}, info);
}

} // namespace

bool QVSyncUserDefaults::isAnnotationSyncEnabled() {
  return QVSyncUserDefaults_defaults()->boolForKey(QVSyncUserDefaults_annotationKey);
}

void QVSyncUserDefaults::setAnnotationSyncEnabled(bool enabled) {
  QVSyncUserDefaults_set(QVSyncUserDefaults_annotationKey, QStringLiteral("annotationSyncEnabled"), enabled);
}

bool QVSyncUserDefaults::isCollectionSyncEnabled() {
  return QVSyncUserDefaults_defaults()->boolForKey(QVSyncUserDefaults_collectionKey);
}

void QVSyncUserDefaults::setCollectionSyncEnabled(bool enabled) {
  QVSyncUserDefaults_set(QVSyncUserDefaults_collectionKey, QStringLiteral("collectionSyncEnabled"), enabled);
}

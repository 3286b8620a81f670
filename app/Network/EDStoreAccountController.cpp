#include "Network/EDStoreAccountController.h"

#include "Foundation/NSNotificationCenter.h"
#include "Library/EDSharedService.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Controllers/KSAccountStore+SPI_KSAccountStore.h"
#include "Store/KSAccountStore.h"

namespace {

QVariant identifierOf(const KSAccountPtr &account) {
  return account ? QVariant::fromValue<quint64>(account->uniqueIdentifier()) : QVariant();
}

} // namespace

EDStoreAccountController::EDStoreAccountController() {
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [this](const NSNotification &notification) { accountChanged(notification); },
      KSAccountStoreChangedNotification);

  const auto store = KSAccountStore::defaultStore();
  const QVariant identifier = identifierOf(store ? store->activeAccount() : nullptr);
  if (!identifier.isValid()) return;
  // Teacher state of another account must not be taken over: leave the identifier unset so the
  // first account check counts as a change and clears it.
  if (LMRDefaultsTeacherStatus::accountID().isNull() ||
      LMRDefaultsTeacherStatus::isSavedAccountEqualToAccountId(QString::number(identifier.toULongLong())))
    m_accountIdentifer = identifier;
}

EDStoreAccountController::~EDStoreAccountController() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

std::shared_ptr<EDStoreAccountController> EDStoreAccountController::sharedInstance() {
  return EDSharedService<EDStoreAccountController>::get();
}

void EDStoreAccountController::setSharedInstance(std::shared_ptr<EDStoreAccountController> controller) {
  EDSharedService<EDStoreAccountController>::set(std::move(controller));
}

QVariant EDStoreAccountController::accountIdentifer() const {
  std::lock_guard hold(m_identifierMutex);
  return m_accountIdentifer;
}

bool EDStoreAccountController::isLoggedIn() const { return accountIdentifer().isValid(); }

QString EDStoreAccountController::studentID() const {
  const QVariant identifier = accountIdentifer();
  return identifier.isValid() ? QString::number(identifier.toULongLong()) : QString();
}

void EDStoreAccountController::reloadAccounts() {
  const auto store = KSAccountStore::defaultStore();
  if (!store) return;
  ED::spi_reloadAccounts(*store);
  activeAccountChanged(store->activeAccount());
}

void EDStoreAccountController::accountChanged(const NSNotification &notification) {
  // The object is the account store that changed; the default store when it came without one.
  auto store = notification.object().sharedAs<KSAccountStore>();
  if (!store) store = KSAccountStore::defaultStore();
  activeAccountChanged(store ? store->activeAccount() : nullptr);
}

void EDStoreAccountController::activeAccountChanged(const KSAccountPtr &account) {
  std::lock_guard change(m_changeMutex);
  const QVariant previous = accountIdentifer();
  const QVariant current = identifierOf(account);
  const bool changed =
      previous.isValid() || current.isValid() ? previous != current : LMRDefaultsTeacherStatus::isTeacher();
  if (!changed) return;
  {
    std::lock_guard hold(m_identifierMutex);
    m_accountIdentifer = current;
  }

  const auto session = LMRQXSession::sharedInstance();
  if (session->isLoggedInTeacher() || LMRDefaultsTeacherStatus::isTeacher()) {
    LMRDefaultsTeacherStatus::setTeacher(false);
    // A failure is logged by the store; the cleared account id keeps the old token from being offered.
    (void)LMRDefaultsTeacherStatus::setQxAuthToken(QStringLiteral(""));
    LMRDefaultsTeacherStatus::setAccountID(QStringLiteral(""));
    const auto data = session->teacherSessionData();
    data->setTeacher(nullptr);
    data->setCurrentLiteCourses({});
  }
  NSNotificationCenter::defaultCenter()->postNotificationName(kEDStoreAccountDidChangeNotification, shared_from_this());
}

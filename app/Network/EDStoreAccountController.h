#pragma once
// Follows which store account is signed in. The student's identity on the course services is that
// account's identifier and a teacher session belongs to one account, so a change of account
// forgets the teacher state and is announced with kEDStoreAccountDidChangeNotification.

#include "Foundation/NSNotification.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

class KSAccount;

inline const QString kEDStoreAccountDidChangeNotification = QStringLiteral("kEDStoreAccountDidChangeNotification");

class EDStoreAccountController : public std::enable_shared_from_this<EDStoreAccountController> {
public:
  // Listens for the store's account changes and seeds the identifier from the active account,
  // unless the stored teacher state belongs to another account.
  EDStoreAccountController();
  ~EDStoreAccountController();
  EDStoreAccountController(const EDStoreAccountController &) = delete;
  EDStoreAccountController &operator=(const EDStoreAccountController &) = delete;

  static std::shared_ptr<EDStoreAccountController> sharedInstance();
  // Tests start from a fresh controller; null makes a new one on the next use.
  static void setSharedInstance(std::shared_ptr<EDStoreAccountController> controller);

  // The identifier (quint64) of the account last accepted as signed in; invalid for none.
  QVariant accountIdentifer() const;
  bool isLoggedIn() const;
  // The identifier in decimal; null when signed out.
  QString studentID() const;

  // Has the store read its accounts again, then checks the active one.
  void reloadAccounts();
  void accountChanged(const NSNotification &notification);
  // Under the controller's lock: a changed account forgets the teacher state and posts
  // kEDStoreAccountDidChangeNotification before the lock is let go.
  void activeAccountChanged(const std::shared_ptr<const KSAccount> &account);

private:
  mutable std::mutex m_identifierMutex; // guards m_accountIdentifer for lock-free readers
  std::recursive_mutex m_changeMutex;   // one account change at a time
  QVariant m_accountIdentifer;
};

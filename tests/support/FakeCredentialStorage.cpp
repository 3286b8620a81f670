#include "FakeCredentialStorage.h"

namespace lumora::test {

bool FakeCredentialStorage::record(const char *operation, const QString &service, const QString &account,
                                   NSErrorPtr *error) {
  m_calls << QStringLiteral("%1 %2/%3").arg(QLatin1String(operation), service, account);
  if (!m_failing) return true;
  NSSetError(error,
             NSError::errorWithDomain(platform::kCredentialStoreErrorDomain, platform::CredentialStoreUnavailable,
                                      {{NSLocalizedDescriptionKey, QStringLiteral("failing on purpose")}}));
  return false;
}

std::optional<QByteArray> FakeCredentialStorage::secretForItem(const QString &service, const QString &account,
                                                               NSErrorPtr *error) {
  std::lock_guard lock(m_mutex);
  if (!record("read", service, account, error)) return std::nullopt;
  auto it = m_items.constFind({service, account});
  if (it == m_items.cend()) return std::nullopt;
  return *it;
}

bool FakeCredentialStorage::setSecretForItem(const QByteArray &secret, const QString &service, const QString &account,
                                             NSErrorPtr *error) {
  std::lock_guard lock(m_mutex);
  if (!record("write", service, account, error)) return false;
  m_items.insert({service, account}, secret);
  return true;
}

bool FakeCredentialStorage::removeItem(const QString &service, const QString &account, NSErrorPtr *error) {
  std::lock_guard lock(m_mutex);
  if (!record("remove", service, account, error)) return false;
  m_items.remove({service, account});
  return true;
}

void FakeCredentialStorage::setFailing(bool failing) {
  std::lock_guard lock(m_mutex);
  m_failing = failing;
}

QStringList FakeCredentialStorage::calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

std::optional<QByteArray> FakeCredentialStorage::item(const QString &service, const QString &account) const {
  std::lock_guard lock(m_mutex);
  auto it = m_items.constFind({service, account});
  return it == m_items.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

void FakeCredentialStorage::setItem(const QByteArray &secret, const QString &service, const QString &account) {
  std::lock_guard lock(m_mutex);
  m_items.insert({service, account}, secret);
}

} // namespace lumora::test

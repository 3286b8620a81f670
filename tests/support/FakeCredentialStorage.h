#pragma once
// Credential storage in memory for tests of its callers: records every call (never the secret),
// answers from its items, and fails every call while `failing` is set.

#include "Services/Credentials/CredentialStorage.h"

#include <QMap>
#include <QStringList>

#include <mutex>
#include <utility>

namespace lumora::test {

class FakeCredentialStorage : public platform::CredentialStorage {
public:
  using Service = platform::CredentialStorage;

  [[nodiscard]] std::optional<QByteArray> secretForItem(const QString &service, const QString &account,
                                                        NSErrorPtr *error = nullptr) override;
  [[nodiscard]] bool setSecretForItem(const QByteArray &secret, const QString &service, const QString &account,
                                      NSErrorPtr *error = nullptr) override;
  [[nodiscard]] bool removeItem(const QString &service, const QString &account, NSErrorPtr *error = nullptr) override;

  void setFailing(bool failing);
  // "read service/account", "write service/account", "remove service/account", in call order.
  QStringList calls() const;
  std::optional<QByteArray> item(const QString &service, const QString &account) const;
  void setItem(const QByteArray &secret, const QString &service, const QString &account);

private:
  bool record(const char *operation, const QString &service, const QString &account, NSErrorPtr *error);

  mutable std::mutex m_mutex;
  QMap<std::pair<QString, QString>, QByteArray> m_items;
  QStringList m_calls;
  bool m_failing = false;
};

} // namespace lumora::test

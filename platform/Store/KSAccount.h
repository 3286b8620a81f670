#pragma once
// A store account: its unique identifier (the store's DSID) and its name. Immutable.

#include <QString>

#include <cstdint>
#include <memory>

class KSAccount {
public:
  KSAccount(std::uint64_t uniqueIdentifier, QString accountName)
      : m_id(uniqueIdentifier), m_name(std::move(accountName)) {}

  std::uint64_t uniqueIdentifier() const { return m_id; }
  const QString &accountName() const { return m_name; }

private:
  std::uint64_t m_id;
  QString m_name;
};

using KSAccountPtr = std::shared_ptr<const KSAccount>;

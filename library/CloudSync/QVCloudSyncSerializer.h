#pragma once
// The request body of a transaction: an XML property list {"domain", "keys": [{"key",
// "since-version", "value" (SET: raw DEFLATE of the processor's data)}]}.

#include "QVCloudSyncTransaction.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

struct QVCloudSyncDataVerionPair {
  std::optional<QByteArray> data; // nullopt for GET, or when the processor has none
  QString version;
};

class QVCloudSyncSerializer {
public:
  explicit QVCloudSyncSerializer(QVCloudSyncTransactionPtr transaction) : m_transaction(std::move(transaction)) {}

  const QVCloudSyncTransactionPtr &transaction() const { return m_transaction; }
  // Empty when no key makes an entry.
  QByteArray payload() const;
  // The processor's keys when it has its own, else the transaction's.
  QStringList keys() const;
  QVCloudSyncDataVerionPair objectVersionPairForKey(const QString &key) const;
  QVariantMap baseDictionary() const;
  // Empty for no entries.
  QByteArray dataWithNodes(const QVariantList &entries) const;

private:
  QVCloudSyncTransactionPtr m_transaction;
};

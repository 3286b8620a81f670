#include "QVCloudSyncSerializer.h"

#include "Foundation/NSDataCompression.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Runtime/QVAutoreleasePool.h"

QStringList QVCloudSyncSerializer::keys() const {
  const auto processor = m_transaction->processor();
  if (processor)
    if (auto own = processor->keysForTransaction(m_transaction)) return *own;
  return m_transaction->keys();
}

QVCloudSyncDataVerionPair QVCloudSyncSerializer::objectVersionPairForKey(const QString &key) const {
  QVCloudSyncDataVerionPair pair;
  const auto processor = m_transaction->processor();
  if (!processor) return pair;
  if (m_transaction->type() == QVCloudSyncTransactionTypeSet)
    pair.data = processor->dataForSetTransaction(m_transaction, key, &pair.version);
  else
    pair.version = processor->versionForGetTransaction(m_transaction, key);
  return pair;
}

QVariantMap QVCloudSyncSerializer::baseDictionary() const {
  return {{QStringLiteral("domain"), m_transaction->domain()}};
}

QByteArray QVCloudSyncSerializer::dataWithNodes(const QVariantList &entries) const {
  if (entries.isEmpty()) return {};
  QVariantMap root = baseDictionary();
  root.insert(QStringLiteral("keys"), entries);
  return NSPropertyListSerialization::dataWithPropertyList(root, NSPropertyListXMLFormat_v1_0);
}

QByteArray QVCloudSyncSerializer::payload() const {
  const bool set = m_transaction->type() == QVCloudSyncTransactionTypeSet;
  QVariantList entries;
  for (const QString &key : keys()) {
    QVAutoreleasePool pool;
    const QVCloudSyncDataVerionPair pair = objectVersionPairForKey(key);
    QVariantMap entry{{QStringLiteral("key"), key},
                      {QStringLiteral("since-version"),
                       !pair.version.isNull() ? pair.version : set ? QStringLiteral("1") : QStringLiteral("0")}};
    if (set) {
      if (!pair.data) continue;
      // An entry without "value" is never sent: a value that does not compress stays local.
      NSErrorPtr error;
      const auto compressed = pair.data->isEmpty() ? std::nullopt : NSDataCompression::deflateRaw(*pair.data, 9, 9, &error);
      if (!compressed || compressed->isEmpty()) {
        NSLog(QStringLiteral("QVCloudSyncSerializer: %@ (%@ bytes) does not compress; not sent"), key,
              QString::number(pair.data->size()));
        continue;
      }
      entry.insert(QStringLiteral("value"), *compressed);
    }
    entries.append(entry);
  }
  return dataWithNodes(entries);
}

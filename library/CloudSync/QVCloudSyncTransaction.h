#pragma once
// One GET (1) or SET (2) of the cloud key/value service: domain, URL, keys and the processor that
// supplies and merges the values.

#include "Foundation/NSError.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QVCloudSyncTransaction;
using QVCloudSyncTransactionPtr = std::shared_ptr<QVCloudSyncTransaction>;

enum QVCloudSyncTransactionType : qint32 {
  QVCloudSyncTransactionTypeGet = 1,
  QVCloudSyncTransactionTypeSet = 2,
};

// What supplies and merges a transaction's values. Every call gets the transaction first.
class QVCloudSyncTransactionProcessing : public NSObject {
public:
  // Called exactly once per merge, from any thread: YES when local data changed and must go up again.
  using FinishedBlock = std::function<void(bool changed)>;

  // The version of the client's copy; null: none ("0" is sent).
  virtual QString versionForGetTransaction(const QVCloudSyncTransactionPtr &t, const QString &key) = 0;
  // The uncompressed bytes to upload, or nullopt (the key is not sent); `version` receives the
  // version sent as "since-version" (null: "1").
  virtual std::optional<QByteArray> dataForSetTransaction(const QVCloudSyncTransactionPtr &t, const QString &key,
                                                          QString *version) = 0;
  // One server value; `data` is nullopt when it could not be inflated.
  virtual void mergeData(const QVCloudSyncTransactionPtr &t, const std::optional<QByteArray> &data,
                         const QString &key, const QString &version, bool mismatch, FinishedBlock finished) = 0;
  // Optional: the keys of the request in place of the transaction's.
  virtual std::optional<QStringList> keysForTransaction(const QVCloudSyncTransactionPtr &t) {
    (void)t;
    return std::nullopt;
  }
  // Optional: YES and no error after all merges; NO with the error on failure or cancellation.
  virtual void transactionDidFinish(const QVCloudSyncTransactionPtr &t, bool success, const NSErrorPtr &error) {
    (void)t, (void)success, (void)error;
  }
  // Optional (nullopt: not implemented, which means YES): the transaction may run only for the
  // store account the user accepted.
  virtual std::optional<bool> requiresUserOptInForTransaction(const QVCloudSyncTransactionPtr &t) {
    (void)t;
    return std::nullopt;
  }
};
using QVCloudSyncTransactionProcessingPtr = std::shared_ptr<QVCloudSyncTransactionProcessing>;

class QVCloudSyncTransaction : public NSObject, public std::enable_shared_from_this<QVCloudSyncTransaction> {
public:
  QVCloudSyncTransaction(qint32 type, QString domain, NSURL URL, QStringList keys);

  QString domain() const;
  void setDomain(const QString &domain);
  NSURL URL() const;
  void setURL(const NSURL &URL);
  QVCloudSyncTransactionProcessingPtr processor() const;
  void setProcessor(const QVCloudSyncTransactionProcessingPtr &processor);
  QVariantMap userInfo() const;
  void setUserInfoValue(const QVariant &value, const QString &key);
  QVariant userInfoValueForKey(const QString &key) const;
  qint32 type() const { return m_type; }
  const QStringList &keys() const { return m_keys; }

  // <QVCloudSyncTransaction:0x… type:SET ED-GN-…>
  QString description() const;

private:
  mutable std::mutex m_mutex;
  QString m_domain;
  NSURL m_URL;
  QVCloudSyncTransactionProcessingPtr m_processor;
  QVariantMap m_userInfo;
  const qint32 m_type;
  const QStringList m_keys;
};

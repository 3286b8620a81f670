#pragma once
// Raw data by key in one domain of the cloud key/value service, over the sync controller. A clamp
// error that says when to come back is retried then (a few times); anything else completes NO.

#include "QVCloudSyncController.h"
#include "QVCloudSyncTransaction.h"

#include <QMap>

#include <atomic>

#include <functional>
#include <memory>
#include <optional>

using QVCloudSyncKeyValues = QMap<QString, QByteArray>;

class QVCloudSyncKeyValueStore : public std::enable_shared_from_this<QVCloudSyncKeyValueStore> {
public:
  // Success and the values: for a GET those received (nullopt when none came), for a SET those given.
  using Completion = std::function<void(bool success, const std::optional<QVCloudSyncKeyValues> &values)>;

  static constexpr int kMaximumClampRetries = 5;

  explicit QVCloudSyncKeyValueStore(QVCloudSyncControllerPtr controller) : m_controller(std::move(controller)) {}

  const QVCloudSyncControllerPtr &controller() const { return m_controller; }
  // Null: the controller's default domain.
  QString domain() const;
  void setDomain(const QString &domain);

  void setDataForKey(const std::optional<QByteArray> &data, const QString &key, Completion completion);
  void dataForKey(const QString &key, Completion completion);
  void dataForKeys(const QStringList &keys, Completion completion);
  void setDataAndKeysFromDictionary(const QVCloudSyncKeyValues &values, Completion completion);

private:
  void scheduleTransaction(qint32 type, Completion completion, const QStringList &keys,
                           const std::optional<QVCloudSyncKeyValues> &values, int retries);

  QVCloudSyncControllerPtr m_controller;
  mutable std::mutex m_mutex;
  QString m_domain;
};

class QVCloudSyncKeyValueStoreProcessor : public QVCloudSyncTransactionProcessing {
public:
  using RetryBlock = std::function<void()>;

  QVCloudSyncKeyValueStoreProcessor(RetryBlock retry, QVCloudSyncKeyValueStore::Completion completion,
                                    QStringList keys, std::optional<QVCloudSyncKeyValues> values, bool mayRetry);

  QString versionForGetTransaction(const QVCloudSyncTransactionPtr &t, const QString &key) override;
  std::optional<QByteArray> dataForSetTransaction(const QVCloudSyncTransactionPtr &t, const QString &key,
                                                  QString *version) override;
  void mergeData(const QVCloudSyncTransactionPtr &t, const std::optional<QByteArray> &data, const QString &key,
                 const QString &version, bool mismatch, FinishedBlock finished) override;
  void transactionDidFinish(const QVCloudSyncTransactionPtr &t, bool success, const NSErrorPtr &error) override;

  const QStringList &keys() const { return m_keys; }
  std::optional<QVCloudSyncKeyValues> values() const;
  QMap<QString, QString> versions() const;

private:
  RetryBlock m_retry;
  QVCloudSyncKeyValueStore::Completion m_completion;
  const QStringList m_keys;
  mutable std::mutex m_mutex; // merges may come from any thread
  std::optional<QVCloudSyncKeyValues> m_values;
  std::optional<QMap<QString, QString>> m_versions;
  const bool m_mayRetry;
  std::atomic<bool> m_told{false};
};

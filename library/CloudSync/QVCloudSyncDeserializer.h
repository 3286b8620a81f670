#pragma once
// Reads a response {"status", "retry-seconds", "values": [{"key", "version", "value"}]} and merges
// its values through the transaction's processor; tells its delegate once every merge finished.

#include "QVCloudSyncTransaction.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <mutex>

class QVCloudSyncDeserializer;
using QVCloudSyncDeserializerPtr = std::shared_ptr<QVCloudSyncDeserializer>;

class QVCloudsyncDeserializeOperationDelegate {
public:
  virtual ~QVCloudsyncDeserializeOperationDelegate() = default;
  virtual void deserializeOperationDidFinish(const QVCloudSyncDeserializerPtr &deserializer,
                                             bool shouldReschedule) = 0;
};

enum QVCloudSyncStatus : qint32 {
  QVCloudSyncStatusSuccess = 0,
  QVCloudSyncStatusVersionMismatch = 1198,
  QVCloudSyncStatusBackoff = 1197,
  QVCloudSyncStatusUnsupportedClient = 1101,
  QVCloudSyncStatusValidationError = -2,
  QVCloudSyncStatusGenericError = -3,
  QVCloudSyncStatusAuthenticationError = -4,
  QVCloudSyncStatusMissing = -1,
};

class QVCloudSyncDeserializer : public std::enable_shared_from_this<QVCloudSyncDeserializer> {
public:
  QVCloudSyncDeserializer(QVCloudSyncTransactionPtr transaction, QVariantMap response);

  const QVCloudSyncTransactionPtr &transaction() const { return m_transaction; }
  const QVariantMap &serverResponse() const { return m_response; }
  void setDelegate(std::weak_ptr<QVCloudsyncDeserializeOperationDelegate> delegate);
  qint32 status() const { return m_status; }
  quint32 retrySeconds() const { return m_retrySeconds; }
  bool isDirty() const;
  QStringList pendingDeserializations() const;

  // For status 0 and 1198.
  void deserialize();
  void finishedDeserializationForKey(const QString &key);

  bool success() const { return m_status == QVCloudSyncStatusSuccess; }
  bool versionMismatch() const { return m_status == QVCloudSyncStatusVersionMismatch; }
  bool unsupportedClient() const { return m_status == QVCloudSyncStatusUnsupportedClient; }
  bool validationError() const { return m_status == QVCloudSyncStatusValidationError; }
  bool genericError() const { return m_status == QVCloudSyncStatusGenericError; }
  bool authenticationError() const { return m_status == QVCloudSyncStatusAuthenticationError; }
  bool hasBackoff() const { return m_retrySeconds > 0; }

private:
  void finishIfDone(std::unique_lock<std::mutex> &lock);

  const QVCloudSyncTransactionPtr m_transaction;
  const QVariantMap m_response;
  qint32 m_status = QVCloudSyncStatusMissing;
  quint32 m_retrySeconds = 0;
  mutable std::mutex m_mutex;
  std::weak_ptr<QVCloudsyncDeserializeOperationDelegate> m_delegate;
  bool m_dirty = false;
  bool m_reported = false;
  QStringList m_pending;
};

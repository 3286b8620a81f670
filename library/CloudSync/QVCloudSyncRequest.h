#pragma once
// Sends one transaction: the serializer's body posted as a store request (signing the active
// account in first when asked), handed to the delegate to run on its operation queue.

#include "QVCloudSyncSerializer.h"

#include "Store/KIStoreURLOperation.h"

#include <memory>

class QVCloudSyncRequest;
using QVCloudSyncRequestPtr = std::shared_ptr<QVCloudSyncRequest>;

class QVCloudSyncStoreURLOperation : public KIStoreURLOperation {
public:
  const QString &sourceOperationClass() const { return m_sourceClass; }
  void setSourceOperationClass(const QString &name) { m_sourceClass = name; }
  const QVCloudSyncTransactionPtr &sourceOperationContext() const { return m_sourceContext; }
  void setSourceOperationContext(QVCloudSyncTransactionPtr t) { m_sourceContext = std::move(t); }
  void setNeedsAuthentication(bool needs) {
    m_needsAuthentication = needs;
    KIStoreURLOperation::setNeedsAuthentication(needs);
  }
  bool needsAuthentication() const { return m_needsAuthentication; }
  // <QVCloudSyncStoreURLOperation: 0x…> (PrimaryURL: …)
  QString description() const;

private:
  QString m_sourceClass;
  QVCloudSyncTransactionPtr m_sourceContext;
  bool m_needsAuthentication = false;
};

class QVCloudSyncOperationDelegate : public KIStoreURLOperationDelegate {
public:
  virtual void cloudSyncOperationScheduleURLOperation(const QVCloudSyncRequestPtr &request,
                                                      const std::shared_ptr<QVCloudSyncStoreURLOperation> &op) = 0;
  // The transaction needed no request and is done.
  virtual void cloudSyncOperationOperationDidFinish(const QVCloudSyncRequestPtr &request) = 0;
};

class QVCloudSyncRequest : public std::enable_shared_from_this<QVCloudSyncRequest> {
public:
  explicit QVCloudSyncRequest(QVCloudSyncTransactionPtr transaction) : m_transaction(std::move(transaction)) {}

  const QString &domain() const { return m_domain; }
  void setDomain(const QString &domain) { m_domain = domain; }
  const QVCloudSyncTransactionPtr &transaction() const { return m_transaction; }
  const QString &DSID() const { return m_DSID; }
  void setDSID(const QString &dsid) { m_DSID = dsid; }
  void setDelegate(std::weak_ptr<QVCloudSyncOperationDelegate> delegate) { m_delegate = std::move(delegate); }
  bool shouldAuthenticate() const { return m_shouldAuthenticate; }
  void setShouldAuthenticate(bool should) { m_shouldAuthenticate = should; }
  QVCloudSyncSerializer &serializer();

  void start();
  void postData(const QByteArray &data);
  void scheduleStoreURLOperation(const std::shared_ptr<QVCloudSyncStoreURLOperation> &op, const QByteArray &data);

private:
  QString m_domain;
  QVCloudSyncTransactionPtr m_transaction;
  QString m_DSID;
  std::weak_ptr<QVCloudSyncOperationDelegate> m_delegate;
  bool m_shouldAuthenticate = false;
  std::unique_ptr<QVCloudSyncSerializer> m_serializer;
};

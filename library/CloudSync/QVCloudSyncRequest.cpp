#include "QVCloudSyncRequest.h"

#include "Store/KSAccountStore.h"
#include "Store/KSURLRequestProperties.h"

QString QVCloudSyncStoreURLOperation::description() const {
  const auto &p = requestProperties();
  return QStringLiteral("<QVCloudSyncStoreURLOperation: 0x%1> (PrimaryURL: %2)")
      .arg(quintptr(this), 0, 16)
      .arg(p ? p->URL().absoluteString() : QString());
}

QVCloudSyncSerializer &QVCloudSyncRequest::serializer() {
  if (!m_serializer) m_serializer = std::make_unique<QVCloudSyncSerializer>(m_transaction);
  return *m_serializer;
}

void QVCloudSyncRequest::start() { postData(serializer().payload()); }

void QVCloudSyncRequest::postData(const QByteArray &data) {
  if (data.isEmpty()) {
    if (auto delegate = m_delegate.lock()) delegate->cloudSyncOperationOperationDidFinish(shared_from_this());
    return;
  }
  KSMutableURLRequestProperties properties(m_transaction->URL());
  properties.setHTTPMethod(QStringLiteral("POST"));
  properties.setHTTPBody(data);
  properties.setValueForHTTPHeaderField(QStringLiteral("text/xml; charset=UTF-8"), QStringLiteral("Content-Type"));

  auto provider = std::make_shared<KIPropertyListProvider>();
  provider->setShouldPostFooterSectionChanged(false);
  provider->setShouldProcessDialogs(false);
  provider->setShouldTriggerDownloads(false);

  auto op = std::make_shared<QVCloudSyncStoreURLOperation>();
  if (m_shouldAuthenticate) {
    auto context = std::make_shared<KSMutableAuthenticationContext>(KSAccountStore::defaultStore()->activeAccount());
    context->setPromptStyle(1);
    op->setAuthenticationContext(context);
  }
  op->setRequestProperties(properties);
  op->setDataProvider(provider);
  op->setDelegate(m_delegate);
  op->setShouldMessageMainThread(false);
  op->setNeedsAuthentication(m_shouldAuthenticate);
  op->setSourceOperationClass(QStringLiteral("QVCloudSyncRequest"));
  op->setSourceOperationContext(m_transaction);
  op->setQueuePriority(NSOperationQueuePriorityVeryHigh);
  scheduleStoreURLOperation(op, data);
}

void QVCloudSyncRequest::scheduleStoreURLOperation(const std::shared_ptr<QVCloudSyncStoreURLOperation> &op,
                                                   const QByteArray &) {
  if (auto delegate = m_delegate.lock()) delegate->cloudSyncOperationScheduleURLOperation(shared_from_this(), op);
}

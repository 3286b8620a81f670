#include "EDCloudSyncProcessor.h"

#include "Logging/QVLogger.h"

namespace {
void EDCloudSyncProcessor_abstract() { QVLog(QStringLiteral("This is an abstract method. You shouldn't be here")); }
} // namespace

QString EDCloudSyncProcessor::versionForNode(EDCloudSyncNode &) {
  EDCloudSyncProcessor_abstract();
  return {};
}

void EDCloudSyncProcessor::populateValueForNode(EDCloudSyncNode &) { EDCloudSyncProcessor_abstract(); }

bool EDCloudSyncProcessor::mergeDataFromNode(EDCloudSyncNode &) {
  EDCloudSyncProcessor_abstract();
  return false;
}

QString EDCloudSyncProcessor::versionForGetTransaction(const QVCloudSyncTransactionPtr &t, const QString &key) {
  EDCloudSyncNode node(key, {}, {});
  node.setTransaction(t);
  return versionForNode(node);
}

std::optional<QByteArray> EDCloudSyncProcessor::dataForSetTransaction(const QVCloudSyncTransactionPtr &t,
                                                                      const QString &key, QString *version) {
  EDCloudSyncNode node(key, {}, {});
  node.setTransaction(t);
  node.setVersion(versionForNode(node));
  populateValueForNode(node);
  if (version) *version = node.version();
  if (node.value().isEmpty()) return std::nullopt;
  return node.value();
}

void EDCloudSyncProcessor::mergeData(const QVCloudSyncTransactionPtr &t, const std::optional<QByteArray> &data,
                                     const QString &key, const QString &version, bool mismatch,
                                     FinishedBlock finished) {
  auto node = std::make_shared<EDCloudSyncNode>(key, version, data.value_or(QByteArray()));
  node->setTransaction(t);
  node->setMismatch(mismatch);
  if (t && t->type() == QVCloudSyncTransactionTypeGet && !node->hasData()) {
    if (finished) finished(false);
    return;
  }
  auto self = shared_from_this();
  delegateDispatchAsyncWithName(node->name(), [self, node, finished] {
    const bool changed = self->mergeDataFromNode(*node);
    self->saveMOCsIfHaveChanges();
    if (finished) finished(changed);
  });
}

void EDCloudSyncProcessor::delegateDispatchAsyncWithName(const QString &name, std::function<void()> block) {
  const auto controller = m_cloudSyncController;
  auto wrapper = [controller, block] {
    if (controller)
      controller->performBlockAndWait(block);
    else
      block();
  };
  if (const auto d = delegate(); d && d->dispatchAsyncWithName(this, name, wrapper)) return;
  block();
}

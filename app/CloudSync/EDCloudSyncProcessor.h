#pragma once
// What the application's two cloud processors share: a node for each key, merges dispatched by the
// node's name to the queue that owns its data (through the delegate), and the subclass's four
// steps for one node (version, value, merge, save).

#include "EDCloudSyncNode.h"

#include "CloudSync/QVCloudSyncController.h"
#include "CloudSync/QVCloudSyncTransaction.h"

#include <functional>
#include <memory>

class EDCloudSyncProcessor;

// Decides where a processor's merge block runs: YES when it was handed to a queue.
class EDCloudSyncProcessorDelegate {
public:
  virtual ~EDCloudSyncProcessorDelegate() = default;
  virtual bool dispatchAsyncWithName(EDCloudSyncProcessor *processor, const QString &nodeName,
                                     std::function<void()> block) = 0;
};

class EDCloudSyncProcessor : public QVCloudSyncTransactionProcessing,
                             public std::enable_shared_from_this<EDCloudSyncProcessor> {
public:
  template <class T> static std::shared_ptr<T> processorWithDelegate(std::weak_ptr<EDCloudSyncProcessorDelegate> d) {
    auto processor = std::make_shared<T>();
    processor->setDelegate(std::move(d));
    return processor;
  }

  std::shared_ptr<EDCloudSyncProcessorDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(std::weak_ptr<EDCloudSyncProcessorDelegate> delegate) { m_delegate = std::move(delegate); }
  const QVCloudSyncControllerPtr &cloudSyncController() const { return m_cloudSyncController; }
  void setCloudSyncController(QVCloudSyncControllerPtr controller) { m_cloudSyncController = std::move(controller); }

  QString versionForGetTransaction(const QVCloudSyncTransactionPtr &t, const QString &key) override;
  std::optional<QByteArray> dataForSetTransaction(const QVCloudSyncTransactionPtr &t, const QString &key,
                                                  QString *version) override;
  void mergeData(const QVCloudSyncTransactionPtr &t, const std::optional<QByteArray> &data, const QString &key,
                 const QString &version, bool mismatch, FinishedBlock finished) override;
  std::optional<QStringList> keysForTransaction(const QVCloudSyncTransactionPtr &t) override { return t->keys(); }

protected:
  // The subclass's steps; the base logs that it should not be reached.
  virtual QString versionForNode(EDCloudSyncNode &node);
  virtual void populateValueForNode(EDCloudSyncNode &node);
  // YES when local changes must be sent again.
  virtual bool mergeDataFromNode(EDCloudSyncNode &node);
  virtual void saveMOCsIfHaveChanges() {}

  // Offers the block (run inside the controller's queue) to the delegate; runs it here at once
  // when the delegate does not take it.
  void delegateDispatchAsyncWithName(const QString &name, std::function<void()> block);

private:
  std::weak_ptr<EDCloudSyncProcessorDelegate> m_delegate;
  QVCloudSyncControllerPtr m_cloudSyncController;
};

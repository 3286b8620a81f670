#include "LMRAlertOperationsHolder.h"

#include "Network/LMRResourceOperation.h"

const LMRModelClass &LMRAlertOperationsHolder::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRAlertOperationsHolder>(
      QStringLiteral("LMRAlertOperationsHolder"), nullptr,
      {object(QStringLiteral("accept"), &LMRAlertAcceptOperation::modelClass),
       object(QStringLiteral("decline"), &LMRAlertDeclineOperation::modelClass),
       object(QStringLiteral("dismiss"), &LMRAlertDismissOperation::modelClass)});
  return cls;
}

std::shared_ptr<LMRAlertAcceptOperation> LMRAlertOperationsHolder::accept() const {
  return objectValue<LMRAlertAcceptOperation>(QStringLiteral("accept"));
}
void LMRAlertOperationsHolder::setAccept(const std::shared_ptr<LMRAlertAcceptOperation> &operation) {
  setValueForKey(QStringLiteral("accept"), wrap(operation));
}
std::shared_ptr<LMRAlertDeclineOperation> LMRAlertOperationsHolder::decline() const {
  return objectValue<LMRAlertDeclineOperation>(QStringLiteral("decline"));
}
void LMRAlertOperationsHolder::setDecline(const std::shared_ptr<LMRAlertDeclineOperation> &operation) {
  setValueForKey(QStringLiteral("decline"), wrap(operation));
}
std::shared_ptr<LMRAlertDismissOperation> LMRAlertOperationsHolder::dismiss() const {
  return objectValue<LMRAlertDismissOperation>(QStringLiteral("dismiss"));
}
void LMRAlertOperationsHolder::setDismiss(const std::shared_ptr<LMRAlertDismissOperation> &operation) {
  setValueForKey(QStringLiteral("dismiss"), wrap(operation));
}

QVariant LMRAlertOperationsHolder::operationURL(const QString &operation) const {
  const auto object = unwrap(valueForKey(operation));
  return object ? object->valueForKey(QStringLiteral("url")) : QVariant();
}

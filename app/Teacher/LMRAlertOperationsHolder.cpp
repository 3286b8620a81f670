#include "LMRAlertOperationsHolder.h"

// The three operation classes come with the resource operation record; until then the holder
// carries the operations as parsed JSON.
const LMRModelClass &LMRAlertOperationsHolder::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRAlertOperationsHolder>(
      QStringLiteral("LMRAlertOperationsHolder"), nullptr,
      {dictionary(QStringLiteral("accept")), dictionary(QStringLiteral("decline")),
       dictionary(QStringLiteral("dismiss"))});
  return cls;
}

std::shared_ptr<LMRAlertAcceptOperation> LMRAlertOperationsHolder::accept() const { return nullptr; }
void LMRAlertOperationsHolder::setAccept(const std::shared_ptr<LMRAlertAcceptOperation> &) {}
std::shared_ptr<LMRAlertDeclineOperation> LMRAlertOperationsHolder::decline() const { return nullptr; }
void LMRAlertOperationsHolder::setDecline(const std::shared_ptr<LMRAlertDeclineOperation> &) {}
std::shared_ptr<LMRAlertDismissOperation> LMRAlertOperationsHolder::dismiss() const { return nullptr; }
void LMRAlertOperationsHolder::setDismiss(const std::shared_ptr<LMRAlertDismissOperation> &) {}

QVariant LMRAlertOperationsHolder::operationURL(const QString &operation) const {
  const QVariant value = valueForKey(operation);
  if (const auto object = unwrap(value)) return object->valueForKey(QStringLiteral("url"));
  return value.toMap().value(QStringLiteral("url"));
}

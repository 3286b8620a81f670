#pragma once
// The three server operations of an inbox alert.

#include "LMRModelObject.h"

class LMRAlertAcceptOperation;
class LMRAlertDeclineOperation;
class LMRAlertDismissOperation;

class LMRAlertOperationsHolder;
using LMRAlertOperationsHolderPtr = std::shared_ptr<LMRAlertOperationsHolder>;

class LMRAlertOperationsHolder : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRAlertOperationsHolder)
public:
  std::shared_ptr<LMRAlertAcceptOperation> accept() const;
  void setAccept(const std::shared_ptr<LMRAlertAcceptOperation> &operation);
  std::shared_ptr<LMRAlertDeclineOperation> decline() const;
  void setDecline(const std::shared_ptr<LMRAlertDeclineOperation> &operation);
  std::shared_ptr<LMRAlertDismissOperation> dismiss() const;
  void setDismiss(const std::shared_ptr<LMRAlertDismissOperation> &operation);

  // The `url` of each operation as it came (invalid when the operation or its url is absent).
  QVariant acceptURL() const { return operationURL(QStringLiteral("accept")); }
  QVariant declineURL() const { return operationURL(QStringLiteral("decline")); }
  QVariant dismissURL() const { return operationURL(QStringLiteral("dismiss")); }

private:
  QVariant operationURL(const QString &operation) const;
};

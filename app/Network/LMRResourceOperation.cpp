#include "Network/LMRResourceOperation.h"

#include "Teacher/NSString+LMR.h"

const LMRModelClass &LMRResourceOperation::modelClass() {
  static const LMRModelClass cls = LMRModelClass::make<LMRResourceOperation>(
      QStringLiteral("LMRResourceOperation"), nullptr,
      {LMRProperty::text(QStringLiteral("verb")), LMRProperty::text(QStringLiteral("url"))});
  return cls;
}

const LMRModelClass &LMRAlertAcceptOperation::modelClass() {
  static const LMRModelClass cls = LMRModelClass::make<LMRAlertAcceptOperation>(
      QStringLiteral("LMRAlertAcceptOperation"), &LMRResourceOperation::modelClass(), {});
  return cls;
}

const LMRModelClass &LMRAlertDeclineOperation::modelClass() {
  static const LMRModelClass cls = LMRModelClass::make<LMRAlertDeclineOperation>(
      QStringLiteral("LMRAlertDeclineOperation"), &LMRResourceOperation::modelClass(), {});
  return cls;
}

const LMRModelClass &LMRAlertDismissOperation::modelClass() {
  static const LMRModelClass cls = LMRModelClass::make<LMRAlertDismissOperation>(
      QStringLiteral("LMRAlertDismissOperation"), &LMRResourceOperation::modelClass(), {});
  return cls;
}

NSURL LMRResourceOperation::URL() const {
  std::lock_guard lock(m_URLLock);
  if (!m_URL) {
    const QString text = url();
    if (LMR::isEmptyString(text)) return NSURL();
    m_URL = NSURL::URLWithString(text);
  }
  return *m_URL;
}

#include "Network/LMRServerErrorResponse.h"

#include "Network/LMRNetworkHelper.h"

namespace {
QString textMember(const QVariantMap &object, const QString &key) {
  return LMRNetworkHelper::textFromJSONValue(object.value(key));
}
} // namespace

LMRServerErrorResponsePtr LMRServerErrorResponse::fromJSONObject(const QVariantMap &object) {
  auto r = std::make_shared<LMRServerErrorResponse>();
  r->m_errorType = textMember(object, QStringLiteral("errorType"));
  r->m_message = textMember(object, QStringLiteral("message"));
  r->m_stackTrace = textMember(object, QStringLiteral("stackTrace"));
  if (const QVariant codes = object.value(QStringLiteral("errorCodes")); codes.typeId() == QMetaType::QVariantList)
    r->m_errorCodes = codes.toList();
  r->m_errorCode = textMember(object, QStringLiteral("errorCode"));
  r->m_target = textMember(object, QStringLiteral("target"));
  return r;
}

LMRServerErrorResponsePtr LMRServerErrorResponse::firstFromValue(const QVariant &value) {
  if (value.canConvert<LMRServerErrorResponsePtr>() &&
      value.metaType() == QMetaType::fromType<LMRServerErrorResponsePtr>())
    return value.value<LMRServerErrorResponsePtr>();
  if (value.metaType() == QMetaType::fromType<QList<LMRServerErrorResponsePtr>>()) {
    const auto list = value.value<QList<LMRServerErrorResponsePtr>>();
    return list.isEmpty() ? nullptr : list.first();
  }
  return nullptr;
}

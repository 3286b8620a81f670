#include "NSError.h"

#include <QVariantList>

QString NSError::localizedDescription() const {
  const QString text = m_userInfo.value(NSLocalizedDescriptionKey).toString();
  if (!text.isEmpty()) return text;
  return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(m_domain).arg(m_code);
}

NSErrorPtr NSError::underlyingError() const {
  const QVariant v = m_userInfo.value(NSUnderlyingErrorKey);
  return v.canConvert<NSErrorPtr>() ? v.value<NSErrorPtr>() : nullptr;
}

std::vector<NSErrorPtr> NSError::detailedErrors() const {
  std::vector<NSErrorPtr> out;
  for (const QVariant &v : m_userInfo.value(NSDetailedErrorsKey).toList()) {
    if (auto e = v.value<NSErrorPtr>()) out.push_back(e);
  }
  return out;
}

QString NSError::description() const {
  return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(m_domain).arg(m_code).arg(localizedDescription());
}

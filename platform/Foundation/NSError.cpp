#include "NSError.h"

#include "NSValue.h"

#include <QStringList>
#include <QVariantList>

#include <cstring>

namespace {

// The C library's text for a POSIX error code (strerror_r: the plain strerror is not thread-safe).
QString posixText(NSInteger code) {
  char buffer[256] = {};
  const auto pick = [&](auto result) -> const char * {
    if constexpr (std::is_same_v<decltype(result), char *>)
      return result; // GNU form
    else
      return result == 0 ? buffer : nullptr; // XSI form
  };
  const char *text = pick(strerror_r(static_cast<int>(code), buffer, sizeof buffer));
  return text ? QString::fromLocal8Bit(text) : QStringLiteral("Unknown error %1").arg(code);
}

} // namespace

QString NSError::localizedDescription() const {
  const QString text = m_userInfo.value(NSLocalizedDescriptionKey).toString();
  if (!text.isEmpty()) return text;
  if (m_domain == NSPOSIXErrorDomain)
    return QStringLiteral("The operation couldn't be completed. ") + posixText(m_code);
  return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(m_domain).arg(m_code);
}

QString NSError::localizedFailureReason() const {
  const QString text = m_userInfo.value(NSLocalizedFailureReasonErrorKey).toString();
  if (text.isEmpty() && m_domain == NSPOSIXErrorDomain) return posixText(m_code);
  return text;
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
  QString text = QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(m_domain).arg(m_code).arg(localizedDescription());
  if (!m_userInfo.isEmpty()) {
    QStringList pairs;
    for (auto it = m_userInfo.cbegin(); it != m_userInfo.cend(); ++it)
      pairs << it.key() + u'=' + NSDescription(it.value());
    text += QStringLiteral(" UserInfo={") + pairs.join(QStringLiteral(", ")) + u'}';
  }
  return text;
}

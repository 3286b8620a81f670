#include "Network/EDURLTemplate.h"

#include "Network/EDStoreBagController.h"
#include "Store/KSCredentialScope.h"

#include <QRegularExpression>
#include <QUrl>

namespace ED {

std::optional<QString> pathIdentifier(const QString &id) {
  if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('?')) || id.contains(QLatin1Char('#')) ||
      id.contains(QLatin1String("..")))
    return std::nullopt;
  return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

std::optional<QString> trustedHostname(const QString &host) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9.-]+$"));
  if (!plain.match(host).hasMatch() || !KSCredentialScope().isTrustedHost(host)) return std::nullopt;
  return host.toLower();
}

std::optional<QString> filledBagTemplate(const QString &key,
                                         const std::vector<std::pair<QString, std::optional<QString>>> &values) {
  const QVariant bagValue = EDStoreBagController::sharedInstance()->cachedValueForKey(key);
  if (bagValue.typeId() != QMetaType::QString) return std::nullopt;
  QString text = bagValue.toString();
  for (const auto &[placeholder, value] : values) {
    if (!value) return std::nullopt;
    text.replace(placeholder, *value);
  }
  return text;
}

} // namespace ED

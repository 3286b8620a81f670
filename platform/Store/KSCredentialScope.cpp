#include "Store/KSCredentialScope.h"

#include "Store/KSStoreSettings.h"

KSCredentialScope::KSCredentialScope() : KSCredentialScope(KSStoreSettings::current().trustedHostPatterns) {}

KSCredentialScope::KSCredentialScope(QStringList trustedHostPatterns) : m_patterns(std::move(trustedHostPatterns)) {}

bool KSCredentialScope::isTrustedHost(const QString &hostName) const {
  const QString host = hostName.toLower();
  if (host.isEmpty()) return false;
  for (const QString &p : m_patterns) {
    const QString pattern = p.trimmed().toLower();
    if (pattern.startsWith(QLatin1String("*."))) {
      // "*.lumora.test": a host with at least one more label, never the bare domain.
      const QString suffix = pattern.mid(1);
      if (host.size() > suffix.size() && host.endsWith(suffix)) return true;
    } else if (!pattern.isEmpty() && host == pattern) {
      return true;
    }
  }
  return false;
}

bool KSCredentialScope::mayCarryCredentials(const NSURL &url) const {
  return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && isTrustedHost(url.host());
}

bool KSCredentialScope::isCredentialField(const QString &field) {
  static const QStringList fields{QStringLiteral("Cookie"), QStringLiteral("Authorization"),
                                  QStringLiteral("X-Store-DSID"), QStringLiteral("X-Store-Token")};
  return fields.contains(field, Qt::CaseInsensitive);
}

NSMutableURLRequest KSCredentialScope::withoutCredentials(const NSURLRequest &request) {
  NSMutableURLRequest result(request);
  QList<QPair<QString, QString>> kept;
  for (const auto &field : request.allHTTPHeaderFields())
    if (!isCredentialField(field.first)) kept.append(field);
  result.setAllHTTPHeaderFields(kept);
  return result;
}

#include "Store/KSVCookieStorage.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Store/KSCredentialScope.h"
#include "Store/KSStoreSettings.h"

#include <QDir>
#include <QFile>

namespace {
const QString kCookiesFile = QStringLiteral("cookies.plist");
constexpr qint64 kMaximumCookiesFileBytes = 1 << 20;

bool domainMatches(const QString &hostName, const QString &cookieDomain) {
  const QString host = hostName.toLower();
  QString domain = cookieDomain.toLower();
  if (domain.startsWith(QLatin1Char('.'))) domain = domain.mid(1);
  return !domain.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain));
}
} // namespace

KSVCookieStorage &KSVCookieStorage::sharedStorage() {
  static auto *storage = new KSVCookieStorage;
  return *storage;
}

void KSVCookieStorage::loadIfNeeded() {
  const QString data = platform::dataDirectory();
  if (data == m_loadedFor) return;
  m_loadedFor = data;
  m_jar.removeAllCookies();
  const QString path = QDir(data).filePath(QStringLiteral("Library/Store/") + kCookiesFile);
  if (!QFile::exists(path)) return;
  NSErrorPtr error;
  QVariant list;
  if (QFileInfo(path).size() <= kMaximumCookiesFileBytes)
    list = NSPropertyListSerialization::propertyListWithContentsOfFile(path, &error);
  if (list.typeId() != QMetaType::QVariantList) {
    NSLog(QStringLiteral("Store cookies: %@ is not a cookie list (%@); starting without cookies"), path,
          error ? error->localizedDescription() : QStringLiteral("wrong type or too large"));
    return;
  }
  for (const QVariant &entry : list.toList())
    if (auto cookie = NSHTTPCookie::cookieWithProperties(entry.toMap())) m_jar.setCookie(cookie);
}

void KSVCookieStorage::save() {
  QVariantList list;
  for (const auto &c : m_jar.cookies())
    if (!c->isSessionOnly()) list.append(c->properties());
  NSErrorPtr error;
  const QByteArray bytes =
      NSPropertyListSerialization::dataWithPropertyList(list, NSPropertyListXMLFormat_v1_0, 0, &error);
  if (bytes.isEmpty() || !platform::writeStoreFile(kCookiesFile, bytes, &error))
    NSLog(QStringLiteral("Store cookies: not saved (%@)"),
          error ? error->localizedDescription() : QStringLiteral("unknown cause"));
}

std::vector<NSHTTPCookiePtr> KSVCookieStorage::cookies() {
  std::lock_guard lock(m_mutex);
  loadIfNeeded();
  return m_jar.cookies();
}

std::vector<NSHTTPCookiePtr> KSVCookieStorage::cookiesForURL(const NSURL &url) {
  if (!KSCredentialScope().mayCarryCredentials(url)) return {};
  std::lock_guard lock(m_mutex);
  loadIfNeeded();
  return m_jar.cookiesForURL(url);
}

void KSVCookieStorage::setCookiesFromResponseHeaderFields(const QList<QPair<QByteArray, QByteArray>> &fields,
                                                          const NSURL &url) {
  if (!KSCredentialScope().mayCarryCredentials(url)) return;
  auto parsed = NSHTTPCookie::cookiesWithResponseHeaderFields(fields, url);
  if (parsed.empty()) return;
  std::lock_guard lock(m_mutex);
  loadIfNeeded();
  bool persistent = false;
  for (const auto &cookie : parsed) {
    if (!domainMatches(url.host(), cookie->domain())) continue;
    m_jar.setCookie(cookie);
    persistent = persistent || !cookie->isSessionOnly();
  }
  if (persistent) save();
}

void KSVCookieStorage::removeCookiesWithProperties(const QVariantMap &properties) {
  const QString name = properties.value(NSHTTPCookieName).toString();
  const QString domain = properties.value(NSHTTPCookieDomain).toString();
  const QString path = properties.value(NSHTTPCookiePath).toString();
  if (name.isEmpty()) return; // never "every cookie" by accident
  std::lock_guard lock(m_mutex);
  loadIfNeeded();
  bool removed = false;
  for (const auto &c : m_jar.cookies()) {
    if (c->name() != name) continue;
    if (!domain.isEmpty() && c->domain().compare(domain, Qt::CaseInsensitive) != 0) continue;
    if (!path.isEmpty() && c->path() != path) continue;
    m_jar.deleteCookie(c);
    removed = true;
  }
  if (removed) save();
}

void KSVCookieStorage::removeAllCookies() {
  std::lock_guard lock(m_mutex);
  loadIfNeeded();
  m_jar.removeAllCookies();
  save();
}

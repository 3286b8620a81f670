#include "NSURLComponents.h"

#include "NSException.h"

#include <cstring>

namespace {

// Names and values of query items also escape the item delimiters.
constexpr const char *kQueryItemAllowed = "!$'()*+,;:@/?";

void requireEncoded(const QString &text, const char *allowed, const char *what) {
  if (text.isNull()) return;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const char16_t u = c.unicode();
    if (u == '%' && i + 2 < text.size() && isxdigit(text[i + 1].unicode() & 0x7f) &&
        isxdigit(text[i + 2].unicode() & 0x7f) && text[i + 1].unicode() < 128 && text[i + 2].unicode() < 128) {
      i += 2;
      continue;
    }
    const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                       u == '.' || u == '_' || u == '~';
    if (plain || (u < 128 && u != 0 && std::strchr(allowed, char(u)))) continue;
    NSException::raise(NSInvalidArgumentException,
                       QStringLiteral("-[NSURLComponents setPercentEncoded%1:] invalid characters in %2")
                           .arg(QString::fromLatin1(what), text));
  }
}

QString encodeOrNull(const QString &text, const char *allowed) {
  return text.isNull() ? QString() : platform::percentEncode(text, allowed);
}

} // namespace

std::optional<NSURLComponents> NSURLComponents::componentsWithString(const QString &string) {
  NSURLComponents c;
  if (!platform::parseURL(string, &c.m_parts)) return std::nullopt;
  return c;
}

std::optional<NSURLComponents> NSURLComponents::componentsWithURL(const NSURL &url, bool resolvingAgainstBaseURL) {
  if (url.isNil()) return std::nullopt;
  return componentsWithString(resolvingAgainstBaseURL ? url.absoluteString() : url.relativeString());
}

QString NSURLComponents::string() const {
  if (!m_parts.host.isNull() && !m_parts.path.isEmpty() && !m_parts.path.startsWith(u'/')) return {};
  if (m_parts.host.isNull() && m_parts.path.startsWith(QLatin1String("//"))) return {};
  return m_parts.toString();
}

NSURL NSURLComponents::URL() const {
  const QString text = string();
  if (text.isNull()) return {};
  return NSURL::URLWithString(text);
}

void NSURLComponents::setScheme(const QString &scheme) {
  if (!scheme.isNull()) {
    platform::URLParts probe;
    if (!platform::parseURL(scheme + QStringLiteral(":"), &probe) || probe.scheme != scheme) {
      NSException::raise(NSInvalidArgumentException,
                         QStringLiteral("-[NSURLComponents setScheme:] invalid characters in %1").arg(scheme));
    }
  }
  m_parts.scheme = scheme;
}

void NSURLComponents::setUser(const QString &user) { m_parts.user = encodeOrNull(user, platform::kURLUserAllowed); }

void NSURLComponents::setPassword(const QString &password) {
  m_parts.password = encodeOrNull(password, platform::kURLPasswordAllowed);
}

QString NSURLComponents::host() const {
  if (m_parts.host.startsWith(u'[') && m_parts.host.endsWith(u']')) return m_parts.host.mid(1, m_parts.host.size() - 2);
  return platform::percentDecode(m_parts.host);
}

void NSURLComponents::setHost(const QString &host) {
  if (host.contains(u':') && !host.startsWith(u'[')) {
    m_parts.host = QLatin1Char('[') + host + QLatin1Char(']'); // an IPv6 address
  } else {
    m_parts.host = encodeOrNull(host, platform::kURLHostAllowed);
  }
}

std::optional<NSInteger> NSURLComponents::port() const {
  bool ok = false;
  const qlonglong n = m_parts.port.toLongLong(&ok);
  return ok ? std::optional<NSInteger>(n) : std::nullopt;
}

void NSURLComponents::setPort(std::optional<NSInteger> port) {
  if (port && *port < 0) NSException::raise(NSInvalidArgumentException, QStringLiteral("negative port"));
  m_parts.port = port ? QString::number(*port) : QString();
  if (port && m_parts.host.isNull()) m_parts.host = QLatin1String("");
}

void NSURLComponents::setPath(const QString &path) {
  m_parts.path = path.isNull() ? QString(QLatin1String("")) : platform::percentEncode(path, platform::kURLPathAllowed);
}

void NSURLComponents::setQuery(const QString &query) {
  m_parts.query = encodeOrNull(query, platform::kURLQueryAllowed);
}

void NSURLComponents::setFragment(const QString &fragment) {
  m_parts.fragment = encodeOrNull(fragment, platform::kURLFragmentAllowed);
}

void NSURLComponents::setPercentEncodedUser(const QString &user) {
  requireEncoded(user, platform::kURLUserAllowed, "User");
  m_parts.user = user;
}

void NSURLComponents::setPercentEncodedPassword(const QString &password) {
  requireEncoded(password, platform::kURLPasswordAllowed, "Password");
  m_parts.password = password;
}

void NSURLComponents::setPercentEncodedHost(const QString &host) {
  requireEncoded(host, platform::kURLHostAllowed, "Host");
  m_parts.host = host;
}

void NSURLComponents::setPercentEncodedPath(const QString &path) {
  requireEncoded(path, platform::kURLPathAllowed, "Path");
  m_parts.path = path.isNull() ? QString(QLatin1String("")) : path;
}

void NSURLComponents::setPercentEncodedQuery(const QString &query) {
  requireEncoded(query, platform::kURLQueryAllowed, "Query");
  m_parts.query = query;
}

void NSURLComponents::setPercentEncodedFragment(const QString &fragment) {
  requireEncoded(fragment, platform::kURLFragmentAllowed, "Fragment");
  m_parts.fragment = fragment;
}

QList<NSURLQueryItem> NSURLComponents::queryItems() const {
  QList<NSURLQueryItem> items;
  if (m_parts.query.isNull()) return items;
  for (const QString &piece : m_parts.query.split(u'&')) {
    const qsizetype eq = piece.indexOf(u'=');
    const QString name = platform::percentDecode(eq < 0 ? piece : piece.left(eq));
    const QString value = eq < 0 ? QString() : platform::percentDecode(piece.mid(eq + 1));
    items.append(NSURLQueryItem(name.isNull() ? (eq < 0 ? piece : piece.left(eq)) : name,
                                eq >= 0 && value.isNull() ? piece.mid(eq + 1) : value));
  }
  return items;
}

void NSURLComponents::setQueryItems(const QList<NSURLQueryItem> &items) {
  if (items.isEmpty()) {
    m_parts.query = QString();
    return;
  }
  QStringList pieces;
  for (const NSURLQueryItem &item : items) {
    QString piece = platform::percentEncode(item.name(), kQueryItemAllowed);
    if (!item.value().isNull()) piece += QLatin1Char('=') + platform::percentEncode(item.value(), kQueryItemAllowed);
    pieces << piece;
  }
  m_parts.query = pieces.join(u'&');
}

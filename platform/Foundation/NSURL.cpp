#include "NSURL.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

bool NSURL_isAlpha(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool NSURL_isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool NSURL_isHex(QChar c) { return NSURL_isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool NSURL_isUnreserved(QChar c) { return NSURL_isAlpha(c) || NSURL_isDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~'; }

// Letters, digits, the unreserved, reserved and "%" characters are the only ones a URL text holds.
bool validCharacters(const QString &text) {
  static const char *const kOther = ":/?#[]@!$&'()*+,;=";
  int hashes = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'%') {
      if (i + 2 >= text.size() || !NSURL_isHex(text[i + 1]) || !NSURL_isHex(text[i + 2])) return false;
      i += 2;
      continue;
    }
    if (c == u'#') ++hashes;
    if (NSURL_isUnreserved(c)) continue;
    if (c.unicode() < 128 && c.unicode() != 0 && std::strchr(kOther, char(c.unicode()))) continue;
    return false;
  }
  return hashes <= 1;
}

bool validScheme(QStringView s) {
  if (s.isEmpty() || !NSURL_isAlpha(s[0])) return false;
  for (const QChar c : s) {
    if (!NSURL_isAlpha(c) && !NSURL_isDigit(c) && c != u'+' && c != u'-' && c != u'.') return false;
  }
  return true;
}

QString removeDotSegments(const QString &path) {
  QString input = path;
  QString output;
  while (!input.isEmpty()) {
    if (input.startsWith(QLatin1String("../"))) {
      input.remove(0, 3);
    } else if (input.startsWith(QLatin1String("./"))) {
      input.remove(0, 2);
    } else if (input.startsWith(QLatin1String("/./"))) {
      input.remove(0, 2);
    } else if (input == QLatin1String("/.")) {
      input = QStringLiteral("/");
    } else if (input.startsWith(QLatin1String("/../")) || input == QLatin1String("/..")) {
      input = input.size() == 3 ? QStringLiteral("/") : input.mid(3);
      const qsizetype slash = output.lastIndexOf(u'/');
      output.truncate(slash < 0 ? 0 : slash);
    } else if (input == QLatin1String(".") || input == QLatin1String("..")) {
      input.clear();
    } else {
      const qsizetype next = input.indexOf(u'/', input.startsWith(u'/') ? 1 : 0);
      const qsizetype end = next < 0 ? input.size() : next;
      output += input.left(end);
      input.remove(0, end);
    }
  }
  return output;
}

platform::URLParts resolve(const platform::URLParts &r, const platform::URLParts &b) {
  platform::URLParts t;
  if (!r.scheme.isNull()) {
    t = r;
    t.path = removeDotSegments(r.path);
    return t;
  }
  if (!r.host.isNull()) {
    t = r;
    t.path = removeDotSegments(r.path);
  } else {
    if (r.path.isEmpty()) {
      t.path = b.path;
      t.query = r.query.isNull() ? b.query : r.query;
    } else {
      if (r.path.startsWith(u'/')) {
        t.path = removeDotSegments(r.path);
      } else if (!b.host.isNull() && b.path.isEmpty()) {
        t.path = removeDotSegments(QLatin1Char('/') + r.path);
      } else {
        const qsizetype slash = b.path.lastIndexOf(u'/');
        t.path = removeDotSegments(b.path.left(slash + 1) + r.path);
      }
      t.query = r.query;
    }
    t.user = b.user;
    t.password = b.password;
    t.host = b.host;
    t.port = b.port;
  }
  t.scheme = b.scheme;
  t.fragment = r.fragment;
  return t;
}

} // namespace

namespace platform {

QString URLParts::toString() const {
  QString out;
  if (!scheme.isNull()) out += scheme + QLatin1Char(':');
  if (!host.isNull()) {
    out += QStringLiteral("//");
    if (!user.isNull()) {
      out += user;
      if (!password.isNull()) out += QLatin1Char(':') + password;
      out += QLatin1Char('@');
    }
    out += host;
    if (!port.isNull()) out += QLatin1Char(':') + port;
  }
  out += path;
  if (!query.isNull()) out += QLatin1Char('?') + query;
  if (!fragment.isNull()) out += QLatin1Char('#') + fragment;
  return out;
}

bool parseURL(const QString &text, URLParts *out) {
  if (!validCharacters(text)) return false;
  URLParts p;
  QStringView rest(text);
  const qsizetype hash = rest.indexOf(u'#');
  if (hash >= 0) {
    p.fragment = rest.mid(hash + 1).toString();
    rest = rest.left(hash);
  }
  const qsizetype delimiter = [&] {
    for (qsizetype i = 0; i < rest.size(); ++i) {
      if (rest[i] == u':' || rest[i] == u'/' || rest[i] == u'?') return i;
    }
    return qsizetype(-1);
  }();
  if (delimiter > 0 && rest[delimiter] == u':' && validScheme(rest.left(delimiter))) {
    p.scheme = rest.left(delimiter).toString();
    rest = rest.mid(delimiter + 1);
  }
  const qsizetype question = rest.indexOf(u'?');
  if (question >= 0) {
    p.query = rest.mid(question + 1).toString();
    rest = rest.left(question);
  }
  if (rest.startsWith(QLatin1String("//"))) {
    rest = rest.mid(2);
    const qsizetype slash = rest.indexOf(u'/');
    QStringView authority = slash < 0 ? rest : rest.left(slash);
    rest = slash < 0 ? QStringView() : rest.mid(slash);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
      const QStringView info = authority.left(at);
      const qsizetype colon = info.indexOf(u':');
      p.user = (colon < 0 ? info : info.left(colon)).toString();
      if (colon >= 0) p.password = info.mid(colon + 1).toString();
      authority = authority.mid(at + 1);
    }
    QStringView portText;
    bool hasPort = false;
    if (authority.startsWith(u'[')) {
      const qsizetype close = authority.indexOf(u']');
      if (close < 0) return false;
      p.host = authority.left(close + 1).toString();
      const QStringView after = authority.mid(close + 1);
      if (!after.isEmpty()) {
        if (after[0] != u':') return false;
        hasPort = true;
        portText = after.mid(1);
      }
    } else {
      const qsizetype colon = authority.lastIndexOf(u':');
      p.host = (colon < 0 ? authority : authority.left(colon)).toString();
      if (p.host.isNull()) p.host = QLatin1String("");
      if (colon >= 0) {
        hasPort = true;
        portText = authority.mid(colon + 1);
      }
    }
    if (hasPort) {
      for (const QChar c : portText) {
        if (!NSURL_isDigit(c)) return false;
      }
      p.port = portText.toString();
      if (p.port.isNull()) p.port = QLatin1String("");
    }
    if (p.host.contains(u'[') && !p.host.startsWith(u'[')) return false;
    if (p.host.startsWith(u'[') && p.host.indexOf(u'[', 1) >= 0) return false;
  }
  // Brackets belong to an IP-literal host only.
  if (rest.contains(u'[') || rest.contains(u']') || p.query.contains(u'[') || p.query.contains(u']') ||
      p.fragment.contains(u'[') || p.fragment.contains(u']') || p.user.contains(u'[') || p.password.contains(u'[')) {
    return false;
  }
  p.path = rest.toString();
  *out = p;
  return true;
}

QString percentEncode(const QString &text, const char *allowed) {
  const QByteArray utf8 = text.toUtf8();
  QString out;
  out.reserve(utf8.size());
  static const char kHex[] = "0123456789ABCDEF";
  for (const char byte : utf8) {
    const uchar b = uchar(byte);
    const QChar c(b);
    if (b < 128 && (NSURL_isUnreserved(c) || (b && std::strchr(allowed, char(b))))) {
      out += c;
    } else {
      out += QLatin1Char('%');
      out += QLatin1Char(kHex[b >> 4]);
      out += QLatin1Char(kHex[b & 15]);
    }
  }
  if (out.isNull()) out = QLatin1String("");
  return out;
}

QString percentDecode(const QString &text) {
  if (text.isNull()) return {};
  QByteArray bytes;
  bytes.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'%') {
      if (i + 2 >= text.size() || !NSURL_isHex(text[i + 1]) || !NSURL_isHex(text[i + 2])) return {};
      bytes += char(text.mid(i + 1, 2).toInt(nullptr, 16));
      i += 2;
    } else {
      bytes += QString(c).toUtf8();
    }
  }
  const QString decoded = QString::fromUtf8(bytes);
  if (decoded.toUtf8() != bytes) return {};
  return decoded.isNull() ? QString(QLatin1String("")) : decoded;
}

} // namespace platform

NSURL NSURL::URLWithString(const QString &string) { return URLWithString(string, NSURL()); }

NSURL NSURL::URLWithString(const QString &string, const NSURL &baseURL) {
  if (string.isEmpty()) return {};
  platform::URLParts parts;
  if (!platform::parseURL(string, &parts)) return {};
  NSURL url;
  url.m_relative = string;
  if (!baseURL.isNil() && !baseURL.m_parts->scheme.isNull() && parts.scheme.isNull()) {
    url.m_base = std::make_shared<const NSURL>(baseURL.absoluteURL());
    parts = resolve(parts, *url.m_base->m_parts);
  } else if (!baseURL.isNil()) {
    url.m_base = std::make_shared<const NSURL>(baseURL.absoluteURL());
  }
  url.m_parts = std::make_shared<const platform::URLParts>(std::move(parts));
  return url;
}

NSURL NSURL::fileURLWithPath(const QString &path) {
  if (path.isEmpty()) return {};
  const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
  return fileURLWithPath(absolute, QFileInfo(absolute).isDir());
}

NSURL NSURL::fileURLWithPath(const QString &path, bool isDirectory) {
  if (path.isEmpty()) return {};
  QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
  if (isDirectory && !absolute.endsWith(u'/')) absolute += u'/';
  return URLWithString(QStringLiteral("file://") + platform::percentEncode(absolute, platform::kURLPathAllowed));
}

NSURL NSURL::baseURL() const { return m_base ? *m_base : NSURL(); }

QString NSURL::absoluteString() const {
  if (isNil()) return {};
  return m_base ? m_parts->toString() : m_relative;
}

NSURL NSURL::absoluteURL() const {
  if (isNil() || !m_base) return *this;
  NSURL url;
  url.m_relative = m_parts->toString();
  url.m_parts = m_parts;
  return url;
}

QString NSURL::scheme() const { return isNil() ? QString() : m_parts->scheme; }

QString NSURL::host() const {
  if (isNil() || m_parts->host.isEmpty()) return {};
  QString host = m_parts->host;
  if (host.startsWith(u'[') && host.endsWith(u']')) return host.mid(1, host.size() - 2);
  return platform::percentDecode(host);
}

std::optional<NSInteger> NSURL::port() const {
  if (isNil() || m_parts->port.isEmpty()) return std::nullopt;
  bool ok = false;
  const qlonglong n = m_parts->port.toLongLong(&ok);
  return ok ? std::optional<NSInteger>(n) : std::nullopt;
}

QString NSURL::user() const { return isNil() ? QString() : platform::percentDecode(m_parts->user); }

QString NSURL::password() const { return isNil() ? QString() : m_parts->password; }

QString NSURL::percentEncodedPath() const { return isNil() ? QString() : m_parts->path; }

QString NSURL::path() const {
  if (isNil()) return {};
  QString p = platform::percentDecode(m_parts->path);
  if (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  return p;
}

QString NSURL::query() const { return isNil() ? QString() : m_parts->query; }

QString NSURL::fragment() const { return isNil() ? QString() : m_parts->fragment; }

QString NSURL::lastPathComponent() const {
  const QString p = path();
  if (p.isNull()) return {};
  if (p == QLatin1String("/")) return p;
  return p.mid(p.lastIndexOf(u'/') + 1);
}

QString NSURL::pathExtension() const {
  const QString last = lastPathComponent();
  const qsizetype dot = last.lastIndexOf(u'.');
  if (dot <= 0 || dot == last.size() - 1) return isNil() ? QString() : QString(QLatin1String(""));
  return last.mid(dot + 1);
}

QStringList NSURL::pathComponents() const {
  const QString p = path();
  QStringList out;
  if (p.startsWith(u'/')) out << QStringLiteral("/");
  for (const QString &piece : p.split(u'/', Qt::SkipEmptyParts))
    out << piece;
  return out;
}

bool NSURL::isFileURL() const { return scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0; }

NSURL NSURL::URLByAppendingPathComponent(const QString &component) const {
  if (isNil()) return {};
  const NSURL appended = URLByAppendingPathComponent(component, false);
  if (appended.isFileURL() && QFileInfo(appended.path()).isDir()) return URLByAppendingPathComponent(component, true);
  return appended;
}

NSURL NSURL::URLByAppendingPathComponent(const QString &component, bool isDirectory) const {
  if (isNil()) return {};
  platform::URLParts parts = *m_parts;
  QString encoded = platform::percentEncode(component, platform::kURLPathAllowed);
  if (parts.path.endsWith(u'/') || (parts.path.isEmpty() && parts.host.isNull())) {
    if (encoded.startsWith(u'/') && !parts.path.isEmpty()) encoded.remove(0, 1);
    parts.path += encoded;
  } else {
    parts.path += (encoded.startsWith(u'/') ? QString() : QStringLiteral("/")) + encoded;
  }
  if (isDirectory && !parts.path.endsWith(u'/')) parts.path += u'/';
  return URLWithString(parts.toString());
}

QUrl NSURL::toQUrl() const { return isNil() ? QUrl() : QUrl(absoluteString(), QUrl::TolerantMode); }

QString NSURL::description() const {
  if (isNil()) return QStringLiteral("(null)");
  return m_base ? m_relative + QStringLiteral(" -- ") + m_base->absoluteString() : m_relative;
}

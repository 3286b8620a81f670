#include "Categories/NSURL+QVAdditions.h"

#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "Foundation/NSURLComponents.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLRequest.h"
#include "Foundation/NSURLResponse.h"
#include "Text/NSString+QVAdditions.h"

#include <QRegularExpression>

#include <sys/xattr.h>

#include <vector>

namespace QV {

namespace {

// Decoded, or the text as written when its escapes are not UTF-8.
QString decodedOrAsIs(const QString &text) {
  const QString decoded = stringByRemovingPercentEscapes(text);
  return decoded.isNull() ? text : decoded;
}

NSURL appending(const NSURL &url, const QVariantMap &dictionary, bool fragment) {
  auto components = NSURLComponents::componentsWithURL(url, false);
  if (!components) return {};
  QVariantMap merged = percentEncodedStringToDictionary(fragment ? components->percentEncodedFragment()
                                                                 : components->percentEncodedQuery());
  for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
    merged.insert(it.key(), it.value());
  const QString text = dictionaryToEscapedQueryString(merged);
  if (fragment)
    components->setPercentEncodedFragment(text);
  else
    components->setPercentEncodedQuery(text);
  return components->URL();
}

QByteArray attributeName(const QString &name) {
  static const char *namespaces[] = {"user.", "trusted.", "security.", "system."};
  const QByteArray utf8 = name.toUtf8();
  for (const char *ns : namespaces) {
    if (utf8.startsWith(ns)) return utf8;
  }
  return "user." + utf8;
}

QRegularExpressionMatch firstMatch(const NSURL &url, const char *pattern) {
  return QRegularExpression(QString::fromLatin1(pattern)).match(url.absoluteString());
}

long long firstIdentifier(const NSURL &url, std::initializer_list<const char *> patterns) {
  if (!url) return 0;
  for (const char *pattern : patterns) {
    const QRegularExpressionMatch m = firstMatch(url, pattern);
    if (m.hasMatch()) return NSString::longLongValue(m.captured(1));
  }
  return 0;
}

} // namespace

QVariantMap percentEncodedStringToDictionary(const QString &text) {
  QVariantMap result;
  if (text.isEmpty()) return result;
  for (const QString &component : text.split(QLatin1Char('&'))) {
    const QStringList parts = component.split(QLatin1Char('='));
    const QString key = decodedOrAsIs(parts[0]);
    result.insert(key, parts.size() >= 2 ? QVariant(decodedOrAsIs(parts[1])) : NSNull::null());
  }
  return result;
}

QString dictionaryToEscapedQueryString(const QVariantMap &dictionary) {
  QString out;
  for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
    if (!out.isEmpty()) out += QLatin1Char('&');
    out += stringWithPercentEscape(it.key());
    if (!NSNull::isNull(it.value())) out += QLatin1Char('=') + stringWithPercentEscape(it.value().toString());
  }
  return out;
}

NSURL URLByAppendingQueryString(const NSURL &url, const QVariantMap &dictionary) {
  return appending(url, dictionary, false);
}

NSURL URLByAppendingHashString(const NSURL &url, const QVariantMap &dictionary) {
  return appending(url, dictionary, true);
}

NSURL URLByReplacingWithScheme(const NSURL &url, const QString &scheme) {
  const QString old = url.scheme();
  if (!isNotWhitespace(old)) return url;
  QString text = url.absoluteString();
  const qsizetype at = text.indexOf(old);
  if (at < 0) return url;
  text.replace(at, old.size(), scheme);
  return NSURL::URLWithString(text);
}

QString href(const NSURL &url) {
  const QString path = url.path();
  return path.size() < 2 ? QString(QLatin1String("")) : path.mid(1);
}

QString unescapedPath(const NSURL &url) {
  QString path = stringByRemovingPercentEscapes(url.percentEncodedPath());
  if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  return path;
}

std::optional<NSDate> lastModifiedDateOfResource(const NSURL &url) {
  if (!url) return std::nullopt;
  NSMutableURLRequest request(url);
  request.setHTTPMethod(QStringLiteral("HEAD"));
  NSURLResponsePtr response;
  NSErrorPtr error; // a failed request simply has no date
  (void)NSURLConnection::sendSynchronousRequest(request, &response, &error);
  const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
  if (!http) return std::nullopt;
  const QString field = http->valueForHTTPHeaderField(QStringLiteral("Last-Modified"));
  if (field.isNull()) return std::nullopt;
  thread_local const auto formatter = [] {
    auto f = std::make_shared<NSDateFormatter>();
    f->setDateFormat(QStringLiteral("EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'"));
    f->setLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
    f->setTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("GMT")));
    return f;
  }();
  return formatter->dateFromString(field);
}

QString xattrNamed(const NSURL &url, const QString &name) {
  const QByteArray path = url.path().toLocal8Bit();
  const QByteArray attribute = attributeName(name);
  const ssize_t size = ::getxattr(path.constData(), attribute.constData(), nullptr, 0);
  if (size < 0) return {};
  std::vector<char> buffer(static_cast<size_t>(std::max<ssize_t>(size, 256)), '\0');
  const ssize_t got = ::getxattr(path.constData(), attribute.constData(), buffer.data(), buffer.size());
  if (got <= 0 || buffer[0] == '\0') return {};
  const auto end = std::find(buffer.begin(), buffer.begin() + got, '\0');
  return QString::fromUtf8(buffer.data(), end - buffer.begin());
}

int setXattr(const NSURL &url, const QString &value, const QString &name) {
  const QByteArray path = url.path().toLocal8Bit();
  const QByteArray bytes = value.toUtf8();
  // Stored with its terminating zero byte.
  return ::setxattr(path.constData(), attributeName(name).constData(), bytes.constData(),
                    static_cast<size_t>(bytes.size()) + 1, 0);
}

long long cleanUrlToStoreId(const NSURL &url) { return firstIdentifier(url, {"/id+(\\d*)", "id=+(\\d*)"}); }

long long cleanUrlToStoreTrackId(const NSURL &url) { return firstIdentifier(url, {"i=+(\\d*)"}); }

QString cleanUrlToEpisodeGuid(const NSURL &url) {
  if (!url) return {};
  const QRegularExpressionMatch m = firstMatch(url, "episodeGuid=+([^&]+)");
  return m.hasMatch() ? stringByRemovingPercentEscapes(m.captured(1)) : QString();
}

std::optional<QVariantMap> storeSheetQueryDictionary(const NSURL &url) {
  if (!url) return std::nullopt;
  QVariantMap parameters;
  const QString query = url.query();
  if (!query.isEmpty()) {
    for (const QString &component : query.split(QLatin1Char('&'))) {
      const QStringList parts = component.split(QLatin1Char('='));
      if (parts.size() >= 2) parameters.insert(parts[0], parts[1]); // a component without "=" is left out
    }
  }
  long long identifier = NSString::longLongValue(parameters.value(QStringLiteral("id")).toString());
  if (identifier == 0) identifier = cleanUrlToStoreId(url);
  if (identifier == 0) return std::nullopt;
  parameters.remove(QStringLiteral("id"));
  parameters.insert(QVStoreProductParameterITunesItemIdentifier, identifier);
  return parameters;
}

} // namespace QV

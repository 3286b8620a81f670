#include "Sync/EDWebViewCache.h"

#include "Cache/QVPersistentCache.h"
#include "Categories/NSURL+QVAdditions.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSDataDigest.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSXMLParser.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Network/Reachability+EDAdditions.h"
#include "Sync/EDSyncOperation.h"

#include <QRegularExpression>
#include <QSet>

#include <libxml/HTMLparser.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kImageCacheMaxSize = 1073741824u;
constexpr NSUInteger kURLCacheMemoryCapacity = 12582912u;
constexpr NSUInteger kURLCacheDiskCapacity = 1073741824u;
// A copy without a server date is trusted this long.
constexpr double kUndatedCopyLifetime = 259200.0;

std::atomic<int> gPendingRefreshes{0};

const char *chars(const xmlChar *text) { return reinterpret_cast<const char *>(text); }

xmlNodePtr firstElementNamed(xmlNodePtr node, const char *name) {
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST name) == 0) return node;
    if (auto found = firstElementNamed(node->children, name)) return found;
  }
  return nullptr;
}

void collectImageSources(xmlNodePtr node, QStringList &sources) {
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST "img") == 0) {
      if (xmlChar *src = xmlGetProp(node, BAD_CAST "src")) {
        sources.append(QString::fromUtf8(chars(src)));
        xmlFree(src);
      }
    }
    collectImageSources(node->children, sources);
  }
}

bool isWebScheme(const NSURL &url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The character references an attribute value may hold, decoded as the HTML parser does.
QString decodedAttributeValue(QStringView raw) {
  static const QRegularExpression reference(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|amp|quot|apos|lt|gt);"));
  QString value = raw.toString();
  if (!value.contains(QLatin1Char('&'))) return value;
  QString out;
  qsizetype last = 0;
  auto it = reference.globalMatch(value);
  while (it.hasNext()) {
    const auto m = it.next();
    out += QStringView(value).mid(last, m.capturedStart() - last);
    const QString name = m.captured(1);
    if (name.startsWith(QLatin1Char('#'))) {
      bool ok = false;
      const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                  : name.mid(1).toUInt(&ok, 10);
      if (ok && code > 0 && code <= 0x10FFFF) out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
    } else {
      static const QHash<QString, QChar> named{{QStringLiteral("amp"), QLatin1Char('&')},
                                               {QStringLiteral("quot"), QLatin1Char('"')},
                                               {QStringLiteral("apos"), QLatin1Char('\'')},
                                               {QStringLiteral("lt"), QLatin1Char('<')},
                                               {QStringLiteral("gt"), QLatin1Char('>')}};
      out += named.value(name);
    }
    last = m.capturedEnd();
  }
  out += QStringView(value).mid(last);
  return out;
}

struct SourceSpan {
  qsizetype start;  // of the value, quotes included
  qsizetype length; // of the value, quotes included
  QString value;    // decoded
};

// The src attributes of the img tags of the page, found by walking its tags; comments, scripts
// and style sheets are passed over.
std::vector<SourceSpan> imageSourceSpans(const QString &html) {
  std::vector<SourceSpan> spans;
  const qsizetype n = html.size();
  auto isSpace = [](QChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  qsizetype pos = 0;
  while ((pos = html.indexOf(QLatin1Char('<'), pos)) >= 0) {
    if (QStringView(html).mid(pos, 4) == QLatin1String("<!--")) {
      const qsizetype end = html.indexOf(QLatin1String("-->"), pos + 4);
      if (end < 0) break;
      pos = end + 3;
      continue;
    }
    qsizetype i = pos + 1;
    while (i < n && (html[i].isLetterOrNumber()))
      ++i;
    const QString name = html.mid(pos + 1, i - pos - 1).toLower();
    if (name == QLatin1String("script") || name == QLatin1String("style")) {
      const qsizetype end = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
      if (end < 0) break;
      pos = end + 2;
      continue;
    }
    if (name.isEmpty()) {
      pos = i;
      continue;
    }
    // Attributes up to the tag's end, values quoted or not.
    while (i < n && html[i] != QLatin1Char('>')) {
      if (isSpace(html[i]) || html[i] == QLatin1Char('/')) {
        ++i;
        continue;
      }
      const qsizetype nameStart = i;
      while (i < n && !isSpace(html[i]) && html[i] != QLatin1Char('=') && html[i] != QLatin1Char('>') &&
             html[i] != QLatin1Char('/'))
        ++i;
      const QString attribute = html.mid(nameStart, i - nameStart).toLower();
      while (i < n && isSpace(html[i]))
        ++i;
      if (i >= n || html[i] != QLatin1Char('=')) continue;
      ++i;
      while (i < n && isSpace(html[i]))
        ++i;
      const qsizetype valueStart = i;
      qsizetype rawStart = i, rawEnd = i;
      if (i < n && (html[i] == QLatin1Char('"') || html[i] == QLatin1Char('\''))) {
        const QChar quote = html[i];
        const qsizetype close = html.indexOf(quote, i + 1);
        rawStart = i + 1;
        rawEnd = close < 0 ? n : close;
        i = close < 0 ? n : close + 1;
      } else {
        while (i < n && !isSpace(html[i]) && html[i] != QLatin1Char('>'))
          ++i;
        rawStart = valueStart;
        rawEnd = i;
      }
      if (name == QLatin1String("img") && attribute == QLatin1String("src"))
        spans.push_back(
            {valueStart, i - valueStart, decodedAttributeValue(QStringView(html).mid(rawStart, rawEnd - rawStart))});
    }
    pos = i;
  }
  return spans;
}

struct RefreshItem {
  NSURL url;
  QString localPath;
};

void refreshLocalCopy(const RefreshItem &item) {
  auto files = NSFileManager::defaultManager();
  if (files->fileExistsAtPath(item.localPath)) {
    const auto serverDate = QV::lastModifiedDateOfResource(item.url);
    std::optional<NSDate> fileDate;
    if (auto attributes = files->attributesOfItemAtPath(item.localPath))
      if (attributes->value(NSFileModificationDate).canConvert<NSDate>())
        fileDate = attributes->value(NSFileModificationDate).value<NSDate>();
    if (serverDate && fileDate &&
        fileDate->timeIntervalSinceReferenceDate() > serverDate->timeIntervalSinceReferenceDate())
      return;
    if (!serverDate && fileDate && -fileDate->timeIntervalSinceNow() < kUndatedCopyLifetime) return;
  }
  // A failed fetch leaves the old copy.
  const auto data = EDSyncOperation::synchronousDataWithURL(item.url);
  if (!data) return;
  const QString folder = item.localPath.section(QLatin1Char('/'), 0, -2);
  if (!files->createDirectoryAtPath(folder, true)) {
    NSLog(QStringLiteral("EDWebViewCache: cannot create %@"), folder);
    return;
  }
  if (!files->createFileAtPath(item.localPath, *data))
    NSLog(QStringLiteral("EDWebViewCache: cannot write %@"), item.localPath);
}

bool isReachable() {
  auto reachability = ED::sharedReachability();
  return reachability && reachability->currentReachabilityStatus() != 0;
}

// Persistent cache rows: the address's path is the key (a row key only, never a file path), its
// extension the MIME type.
QString persistentKey(const NSURL &url) { return url.path(); }

} // namespace

EDWebViewCache::EDWebViewCache()
    : NSURLCache(kURLCacheMemoryCapacity, kURLCacheDiskCapacity,
                 QV::applicationCacheDirectory() + QStringLiteral("/web-images-cache")),
      m_imageCache(std::make_shared<QVPersistentCache>(
          QV::applicationCacheDirectory() + QStringLiteral("/web-images-cache-impc-0"), kImageCacheMaxSize)) {}

EDWebViewCache::~EDWebViewCache() = default;

std::shared_ptr<EDWebViewCache> EDWebViewCache::defaultCache() {
  static const auto shared = std::make_shared<EDWebViewCache>();
  return shared;
}

QStringList EDWebViewCache::_imageURLSInHTML(const QString &html) {
  QStringList sources;
  if (html.isEmpty()) return sources;
  NSXMLRefuseExternalEntities();
  const QByteArray utf8 = html.toUtf8();
  htmlDocPtr doc = htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "utf8",
                                  HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  if (!doc) return sources;
  if (xmlNodePtr body = firstElementNamed(xmlDocGetRootElement(doc), "body"))
    collectImageSources(body->children, sources);
  xmlFreeDoc(doc);
  return sources;
}

NSURL EDWebViewCache::resolvedImageURL(const QString &src, const NSURL &base) {
  const QString text = src.trimmed();
  if (text.isEmpty()) return NSURL();
  NSURL url = NSURL::URLWithString(text);
  if (url.isNil() || url.scheme().isEmpty())
    url = base.isNil() ? NSURL() : NSURL::URLWithString(text, base).absoluteURL();
  return !url.isNil() && isWebScheme(url) && !url.host().isEmpty() ? url : NSURL();
}

QString EDWebViewCache::localPathForImageURL(const NSURL &imageURL, const QString &cacheFolder) {
  if (imageURL.isNil() || !isWebScheme(imageURL) || cacheFolder.isEmpty()) return QString();
  // The server's path never becomes a path here: it only picks the copy's name.
  const QByteArray digest =
      NSDataDigest::SHA256((imageURL.host().toLower() + imageURL.percentEncodedPath()).toUtf8()).toHex();
  static const QRegularExpression plainExtension(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
  const QString extension = imageURL.pathExtension();
  QString name = QString::fromLatin1(digest);
  if (plainExtension.match(extension).hasMatch()) name += QLatin1Char('.') + extension.toLower();
  return cacheFolder + QLatin1Char('/') + name;
}

QString EDWebViewCache::replaceAndCacheImagesInHTML(const QString &html,
                                                    const std::shared_ptr<EDEnhancedCourse> &course) {
  const QStringList sources = _imageURLSInHTML(html);
  if (sources.isEmpty() || !course) return html;
  const bool reachable = isReachable();
  const QString folder = EDCourseLibrary::cacheDirectoryForCourse(course);
  if (folder.isEmpty()) return html; // no folder to keep copies in
  const NSURL base = NSURL::URLWithString(course->courseURL());

  if (reachable) {
    std::vector<RefreshItem> items;
    for (const QString &src : sources) {
      const NSURL url = resolvedImageURL(src, base);
      const QString path = localPathForImageURL(url, folder);
      if (!path.isEmpty()) items.push_back({url, path});
    }
    if (items.empty()) return html;
    ++gPendingRefreshes;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [items = std::move(items)] {
      for (const auto &item : items)
        refreshLocalCopy(item);
      --gPendingRefreshes;
    });
    return html;
  }

  // Offline: the src of each picture with a copy points at it; nothing else in the page changes.
  QHash<QString, QString> localURLs;
  for (const QString &src : sources) {
    if (localURLs.contains(src)) continue;
    const QString path = localPathForImageURL(resolvedImageURL(src, base), folder);
    localURLs.insert(src, !path.isEmpty() && NSFileManager::defaultManager()->fileExistsAtPath(path)
                              ? NSURL::fileURLWithPath(path, false).absoluteString()
                              : QString());
  }
  QString rewritten = html;
  const auto spans = imageSourceSpans(html);
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    const QString local = localURLs.value(it->value);
    if (local.isEmpty()) continue;
    rewritten.replace(it->start, it->length, QLatin1Char('"') + local + QLatin1Char('"'));
  }
  return rewritten;
}

void EDWebViewCache::cacheImagesInHTML(const QString &html) {
  std::vector<NSURL> urls;
  for (const QString &src : _imageURLSInHTML(html)) {
    const NSURL url = resolvedImageURL(src, NSURL());
    if (!url.isNil()) urls.push_back(url);
  }
  if (urls.empty()) return;
  ++gPendingRefreshes;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [cache = m_imageCache, urls = std::move(urls)] {
                   for (const NSURL &url : urls) {
                     const QString key = persistentKey(url);
                     if (cache->hasItemForKey(key)) continue;
                     const auto data = EDSyncOperation::synchronousDataWithURL(url);
                     if (data && !data->isEmpty() && !cache->insertData(*data, key, url.pathExtension()))
                       NSLog(QStringLiteral("EDWebViewCache: cannot keep %@"), key);
                   }
                   --gPendingRefreshes;
                 });
}

int EDWebViewCache::pendingRefreshCount() { return gPendingRefreshes.load(); }

void EDWebViewCache::setEnabled(bool enabled) {
  if (enabled == isEnabled()) return;
  NSURLCache::setSharedURLCache(enabled ? shared_from_this() : nullptr);
}

bool EDWebViewCache::isEnabled() const { return NSURLCache::sharedURLCache().get() == this; }

NSCachedURLResponsePtr EDWebViewCache::cachedResponseForRequest(const NSURLRequest &request) {
  if (auto cached = NSURLCache::cachedResponseForRequest(request)) return cached;
  if (isReachable()) return nullptr;
  const NSURL &url = request.URL();
  const QString type = url.pathExtension();
  const QByteArray data = m_imageCache->dataForKey(persistentKey(url), type);
  if (data.isNull()) return nullptr;
  return std::make_shared<NSCachedURLResponse>(std::make_shared<NSURLResponse>(url, type, data.size(), QString()),
                                               data);
}

void EDWebViewCache::storeCachedResponse(const NSCachedURLResponsePtr &cachedResponse, const NSURLRequest &request) {
  if (!cachedResponse) return;
  if (!cachedResponse->data().isEmpty()) {
    const NSURL &url = request.URL();
    if (!m_imageCache->insertData(cachedResponse->data(), persistentKey(url), url.pathExtension()))
      NSLog(QStringLiteral("EDWebViewCache: cannot keep %@"), persistentKey(url));
  }
  NSURLCache::storeCachedResponse(cachedResponse, request);
}

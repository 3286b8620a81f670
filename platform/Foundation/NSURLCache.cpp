#include "NSURLCache.h"

#include "NSClock.h"
#include "NSDataDigest.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <vector>

namespace {

constexpr quint32 kFileMagic = 0x4c554331; // "LUC1"
// Seconds from 1970 to the reference date of the one clock.
constexpr double kReferenceEpoch = 978307200.0;

std::mutex gSharedMutex;
NSURLCachePtr gShared;

// The cache key of a request: its URL without a fragment.
QString keyFor(const NSURLRequest &request) {
  QString key = request.URL().absoluteString();
  const qsizetype hash = key.indexOf(QLatin1Char('#'));
  return hash < 0 ? key : key.left(hash);
}

bool isCacheFileName(const QString &name) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
  return pattern.match(name).hasMatch();
}

void writeResponse(QDataStream &out, const QString &key, const NSCachedURLResponse &cached) {
  const auto &r = *cached.response();
  const auto *http = dynamic_cast<const NSHTTPURLResponse *>(&r);
  out << kFileMagic << key << r.URL().absoluteString() << bool(http) << r.MIMEType()
      << qint64(r.expectedContentLength()) << r.textEncodingName() << double(cached.receivedDate());
  if (http) {
    out << qint64(http->statusCode()) << quint32(http->rawHeaderFields().size());
    for (const auto &[name, value] : http->rawHeaderFields())
      out << name << value;
  }
  out << cached.data();
}

NSCachedURLResponsePtr readResponse(QDataStream &in, const QString &key) {
  quint32 magic = 0;
  QString storedKey, url, mime, encoding;
  bool isHTTP = false;
  qint64 length = 0;
  double received = 0;
  in >> magic;
  if (magic != kFileMagic) return nullptr;
  in >> storedKey >> url >> isHTTP >> mime >> length >> encoding >> received;
  if (in.status() != QDataStream::Ok || storedKey != key) return nullptr;
  NSURLResponsePtr response;
  if (isHTTP) {
    qint64 status = 0;
    quint32 count = 0;
    in >> status >> count;
    QList<QPair<QByteArray, QByteArray>> headers;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
      QByteArray name, value;
      in >> name >> value;
      headers.append({name, value});
    }
    response = std::make_shared<NSHTTPURLResponse>(NSURL::URLWithString(url), NSInteger(status), headers);
  } else {
    response = std::make_shared<NSURLResponse>(NSURL::URLWithString(url), mime, length, encoding);
  }
  QByteArray data;
  in >> data;
  if (in.status() != QDataStream::Ok) return nullptr;
  return std::make_shared<NSCachedURLResponse>(response, data, received);
}

// Cache-Control directives, lower-cased, with their values ("max-age" -> "60").
QHash<QString, QString> cacheControl(const QString &field) {
  QHash<QString, QString> directives;
  for (const QString &part : field.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const qsizetype eq = part.indexOf(QLatin1Char('='));
    const QString name = (eq < 0 ? part : part.left(eq)).trimmed().toLower();
    QString value = eq < 0 ? QString() : part.mid(eq + 1).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
      value = value.mid(1, value.size() - 2);
    if (!name.isEmpty()) directives.insert(name, value);
  }
  return directives;
}

// An HTTP date (RFC 1123, RFC 850 or asctime, in GMT) as seconds on the one clock; none when it
// does not parse.
std::optional<double> httpDate(const QString &text) {
  QString t = text.simplified();
  if (t.endsWith(QLatin1String(" GMT")) || t.endsWith(QLatin1String(" UTC"))) t.chop(4);
  if (t.isEmpty()) return std::nullopt;
  const QLocale c = QLocale::c();
  QDateTime date;
  for (const char *format : {"ddd, dd MMM yyyy HH:mm:ss", "dddd, dd-MMM-yy HH:mm:ss", "ddd MMM d HH:mm:ss yyyy"}) {
    date = c.toDateTime(t, QString::fromLatin1(format));
    if (date.isValid()) break;
  }
  if (!date.isValid()) return std::nullopt;
  date.setTimeSpec(Qt::UTC);
  return double(date.toSecsSinceEpoch()) - kReferenceEpoch;
}

std::optional<double> seconds(const QString &text) {
  bool ok = false;
  const double value = text.toLongLong(&ok);
  return ok && value >= 0 ? std::optional<double>(value) : std::nullopt;
}

} // namespace

NSCachedURLResponse::NSCachedURLResponse(NSURLResponsePtr response, QByteArray data)
    : NSCachedURLResponse(std::move(response), std::move(data), NSClock::now()) {}

NSCachedURLResponse::NSCachedURLResponse(NSURLResponsePtr response, QByteArray data, NSTimeInterval receivedDate)
    : m_response(std::move(response)), m_data(std::move(data)), m_received(receivedDate) {}

NSURLCache::NSURLCache(NSUInteger memoryCapacity, NSUInteger diskCapacity, const QString &diskPath)
    : m_diskPath(diskPath), m_memoryCapacity(memoryCapacity), m_diskCapacity(diskCapacity) {
  if (!hasDisk()) return;
  if (!QDir().mkpath(m_diskPath)) qWarning("URL cache: cannot create %s", qPrintable(m_diskPath));
  loadDiskIndex();
}

NSURLCache::~NSURLCache() = default;

NSURLCachePtr NSURLCache::sharedURLCache() {
  std::lock_guard lock(gSharedMutex);
  return gShared;
}

void NSURLCache::setSharedURLCache(NSURLCachePtr cache) {
  std::lock_guard lock(gSharedMutex);
  gShared = std::move(cache);
}

// The files of an earlier run, oldest written first.
void NSURLCache::loadDiskIndex() {
  QFileInfoList files = QDir(m_diskPath).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
  for (const QFileInfo &file : files) {
    if (!isCacheFileName(file.fileName())) continue;
    const auto size = NSUInteger(file.size());
    m_diskUse.push_back(file.fileName());
    m_disk.insert(file.fileName(), {size, std::prev(m_diskUse.end())});
    m_diskUsage += size;
  }
  trimDisk();
}

QString NSURLCache::fileName(const QString &key) const {
  return QString::fromLatin1(NSDataDigest::SHA256(key.toUtf8()).toHex());
}

NSCachedURLResponsePtr NSURLCache::cachedResponseForRequest(const NSURLRequest &request) {
  const QString key = keyFor(request);
  std::lock_guard lock(m_mutex);
  auto it = m_memory.find(key);
  if (it != m_memory.end()) {
    m_memoryUse.splice(m_memoryUse.end(), m_memoryUse, it->use);
    return it->cached;
  }
  if (!hasDisk()) return nullptr;
  auto cached = readFromDisk(key);
  if (cached) insertInMemory(key, cached);
  return cached;
}

void NSURLCache::storeCachedResponse(const NSCachedURLResponsePtr &cachedResponse, const NSURLRequest &request) {
  if (!cachedResponse || !cachedResponse->response()) return;
  const QString key = keyFor(request);
  std::lock_guard lock(m_mutex);
  removeKey(key);
  insertInMemory(key, cachedResponse);
  if (hasDisk()) storeOnDisk(key, cachedResponse);
}

void NSURLCache::removeCachedResponseForRequest(const NSURLRequest &request) {
  std::lock_guard lock(m_mutex);
  removeKey(keyFor(request));
}

void NSURLCache::removeAllCachedResponses() {
  std::lock_guard lock(m_mutex);
  m_memory.clear();
  m_memoryUse.clear();
  m_memoryUsage = 0;
  const std::vector<QString> names(m_diskUse.begin(), m_diskUse.end());
  for (const QString &name : names)
    removeFromDisk(name);
}

NSUInteger NSURLCache::memoryCapacity() const {
  std::lock_guard lock(m_mutex);
  return m_memoryCapacity;
}

NSUInteger NSURLCache::diskCapacity() const {
  std::lock_guard lock(m_mutex);
  return m_diskCapacity;
}

void NSURLCache::setMemoryCapacity(NSUInteger bytes) {
  std::lock_guard lock(m_mutex);
  m_memoryCapacity = bytes;
  trimMemory();
}

void NSURLCache::setDiskCapacity(NSUInteger bytes) {
  std::lock_guard lock(m_mutex);
  m_diskCapacity = bytes;
  trimDisk();
}

NSUInteger NSURLCache::currentMemoryUsage() const {
  std::lock_guard lock(m_mutex);
  return m_memoryUsage;
}

NSUInteger NSURLCache::currentDiskUsage() const {
  std::lock_guard lock(m_mutex);
  return m_diskUsage;
}

// An answer larger than the level's capacity is not kept there.
void NSURLCache::insertInMemory(const QString &key, const NSCachedURLResponsePtr &cached) {
  const auto cost = NSUInteger(cached->data().size());
  if (cost > m_memoryCapacity) return;
  m_memoryUse.push_back(key);
  m_memory.insert(key, {cached, cost, std::prev(m_memoryUse.end())});
  m_memoryUsage += cost;
  trimMemory();
}

void NSURLCache::storeOnDisk(const QString &key, const NSCachedURLResponsePtr &cached) {
  QByteArray bytes;
  {
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    writeResponse(out, key, *cached);
  }
  if (NSUInteger(bytes.size()) > m_diskCapacity) return;
  const QString name = fileName(key);
  QSaveFile file(m_diskPath + QLatin1Char('/') + name);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    qWarning("URL cache: cannot write %s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
    return;
  }
  m_diskUse.push_back(name);
  m_disk.insert(name, {NSUInteger(bytes.size()), std::prev(m_diskUse.end())});
  m_diskUsage += NSUInteger(bytes.size());
  trimDisk();
}

NSCachedURLResponsePtr NSURLCache::readFromDisk(const QString &key) {
  const QString name = fileName(key);
  auto it = m_disk.find(name);
  if (it == m_disk.end()) return nullptr;
  QFile file(m_diskPath + QLatin1Char('/') + name);
  // Read no more than the index knows of and the capacity allows.
  if (!file.open(QIODevice::ReadOnly) || NSUInteger(file.size()) > m_diskCapacity) {
    removeFromDisk(name);
    return nullptr;
  }
  const QByteArray bytes = file.read(qint64(it->size) + 1);
  file.close();
  QDataStream in(bytes);
  in.setVersion(QDataStream::Qt_6_0);
  auto cached = readResponse(in, key);
  if (!cached) {
    // Not ours, damaged, or another URL with the same hash: gone rather than answered.
    if (!bytes.isEmpty()) qWarning("URL cache: dropping unreadable %s", qPrintable(file.fileName()));
    removeFromDisk(name);
    return nullptr;
  }
  m_diskUse.splice(m_diskUse.end(), m_diskUse, it->use);
  return cached;
}

void NSURLCache::removeKey(const QString &key) {
  auto it = m_memory.find(key);
  if (it != m_memory.end()) {
    m_memoryUsage -= it->cost;
    m_memoryUse.erase(it->use);
    m_memory.erase(it);
  }
  if (!m_disk.isEmpty()) removeFromDisk(fileName(key));
}

void NSURLCache::removeFromDisk(QString name) {
  auto it = m_disk.find(name);
  if (it == m_disk.end()) return;
  m_diskUsage -= it->size;
  m_diskUse.erase(it->use);
  m_disk.erase(it);
  QFile file(m_diskPath + QLatin1Char('/') + name);
  if (file.exists() && !file.remove())
    qWarning("URL cache: cannot remove %s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
}

void NSURLCache::trimMemory() {
  while (m_memoryUsage > m_memoryCapacity && !m_memoryUse.empty()) {
    auto it = m_memory.find(m_memoryUse.front());
    m_memoryUsage -= it->cost;
    m_memoryUse.pop_front();
    m_memory.erase(it);
  }
}

void NSURLCache::trimDisk() {
  while (m_diskUsage > m_diskCapacity && !m_diskUse.empty())
    removeFromDisk(m_diskUse.front());
}

namespace platform {

bool isCachedResponseFresh(const NSCachedURLResponse &cached, const NSURLRequest &request) {
  const auto request_ = cacheControl(request.valueForHTTPHeaderField(QStringLiteral("Cache-Control")));
  if (request_.contains(QStringLiteral("no-cache")) ||
      request_.value(QStringLiteral("max-age")) == QLatin1String("0") ||
      request.valueForHTTPHeaderField(QStringLiteral("Pragma"))
          .contains(QLatin1String("no-cache"), Qt::CaseInsensitive))
    return false;
  const auto *http = dynamic_cast<const NSHTTPURLResponse *>(cached.response().get());
  if (!http) return true;
  const auto response = cacheControl(http->valueForHTTPHeaderField(QStringLiteral("Cache-Control")));
  if (response.contains(QStringLiteral("no-cache"))) return false;
  std::optional<double> lifetime;
  if (response.contains(QStringLiteral("max-age"))) {
    lifetime = seconds(response.value(QStringLiteral("max-age")));
  } else if (const QString expires = http->valueForHTTPHeaderField(QStringLiteral("Expires")); !expires.isNull()) {
    if (const auto at = httpDate(expires)) {
      const auto date = httpDate(http->valueForHTTPHeaderField(QStringLiteral("Date")));
      lifetime = date ? *at - *date : *at - cached.receivedDate();
    }
  }
  if (!lifetime || *lifetime <= 0) return false;
  const double age = std::max(0.0, NSClock::now() - cached.receivedDate()) +
                     seconds(http->valueForHTTPHeaderField(QStringLiteral("Age"))).value_or(0);
  return age < *lifetime;
}

bool isResponseStorable(const NSURLRequest &request, const NSHTTPURLResponse &response) {
  if (request.HTTPMethod() != QLatin1String("GET") || response.statusCode() != 200) return false;
  const auto answer = cacheControl(response.valueForHTTPHeaderField(QStringLiteral("Cache-Control")));
  if (answer.contains(QStringLiteral("no-store"))) return false;
  if (cacheControl(request.valueForHTTPHeaderField(QStringLiteral("Cache-Control")))
          .contains(QStringLiteral("no-store")))
    return false;
  if (!request.valueForHTTPHeaderField(QStringLiteral("Authorization")).isNull() &&
      !answer.contains(QStringLiteral("public")))
    return false;
  return true;
}

} // namespace platform

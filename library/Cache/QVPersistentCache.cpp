#include "Cache/QVPersistentCache.h"

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImageDestination.h"
#include "Device/QVDevice.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/dispatch.h"
#include "Logging/QVLogger.h"
#include "UIKit/UIScreen.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace {

const QString kCacheSize = QStringLiteral("cacheSize");
const QString kStatistics = QStringLiteral("statistics");
const QString kRemoveImageCacheFiles = QStringLiteral("RemoveImageCacheFiles");
constexpr double kOneDay = 86400.0;
constexpr double kFirstMaintenance = 2.0;
constexpr double kMaintenanceInterval = 300.0;

const QString kJPEG = QStringLiteral("image/jpeg");
const QString kPNG = QStringLiteral("image/png");
const QString kARGB1555 = QStringLiteral("image/argb1555");
// The layout of raw rows: 16-bit little-endian words, the top bit unused, 5 bits per component.
constexpr CGBitmapInfo kRawBitmapInfo = kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder16Little;
constexpr size_t kRawBitsPerComponent = 5;
constexpr size_t kRawBytesPerPixel = 2;

// NULL columns read as 0.
qint64 integerValue(const QVariant &value) { return NSNull::isNilOrNull(value) ? 0 : value.toLongLong(); }

QVariantList firstRow(const QVariantList &rows) { return rows.isEmpty() ? QVariantList() : rows.first().toList(); }

QVariant stringOrNull(const QString &text) { return text.isNull() ? NSNull::null() : QVariant(text); }

} // namespace

QVPersistentCache::QVPersistentCache(const QString &path, uint32_t maxSize) : m_path(path), m_maxSize(maxSize) {
  open();
  if (m_maxSize != 0) scheduleMaintenance();
}

QVPersistentCache::~QVPersistentCache() {
  if (m_maintenanceTimer) dispatch_source_cancel(m_maintenanceTimer);
  if (m_maintenanceTarget) {
    // Waits for a pass that is running on the cache's queue.
    std::lock_guard lock(m_maintenanceTarget->mutex);
    m_maintenanceTarget->cache = nullptr;
  }
  m_admin.reset();
  m_handle.reset();
}

void QVPersistentCache::discardFile() {
  // A database in write-ahead logging leaves its log and index beside it; a new file must not meet
  // them.
  for (const char *suffix : {"", "-wal", "-shm", "-journal"})
    QFile::remove(m_path + QLatin1String(suffix));
}

bool QVPersistentCache::openHandle() {
  m_handle = QVDatabaseHandle::handleWithPath(m_path);
  return m_handle != nullptr;
}

void QVPersistentCache::open() {
  const auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->registerDefaults({{kRemoveImageCacheFiles, false}});
  // The environment switch is not cleared: while it is set, every cache starts with a new file.
  if (NSString::boolValue(qEnvironmentVariable("RemoveImageCacheFiles")) ||
      defaults->boolForKey(kRemoveImageCacheFiles)) {
    discardFile();
    defaults->setBool(false, kRemoveImageCacheFiles);
  }

  const bool opened = openHandle();
  const bool sound = opened && m_handle->passesIntegrityCheck();
  if (opened && !sound && m_handle->lastFailureWasLocked()) {
    // Held by another connection past the wait: that is no damage, and the file is not ours to
    // replace.
    m_handle.reset();
    QVLog(QStringLiteral("Cache file in use elsewhere; running without it"));
  } else if (!sound) {
    m_handle.reset();
    discardFile();
    (void)openHandle();
    QVLog(QStringLiteral("Corrupt cache file, reinitialized backing store"));
  }

  bool created = false;
  if (m_handle) {
    try {
      m_admin = std::make_unique<QVAdminTable>(*m_handle);
      if (!m_admin->hasDatabaseVersion()) {
        const QVariantList tables = m_handle->tableNames();
        const bool hasItems = std::any_of(tables.cbegin(), tables.cend(), [](const QVariant &table) {
          return table.toMap().value(QStringLiteral("name")).toString() == QLatin1String("items");
        });
        if (hasItems) m_admin->setDatabaseVersion(1); // written before versions were kept
      }
      created = _createStorageForDb(*m_handle, *m_admin);
    } catch (const NSException &exception) {
      // A file SQLite opens but that holds no usable cache (a foreign schema, a read-only file).
      QVLog(QStringLiteral("Could not create initial structure; %@"), exception.reason());
    }
  }
  if (m_handle && !created) {
    m_admin.reset();
    m_handle.reset();
    discardFile();
    if (openHandle()) {
      try {
        m_admin = std::make_unique<QVAdminTable>(*m_handle);
        (void)_createStorageForDb(*m_handle, *m_admin);
      } catch (const NSException &exception) {
        QVLog(QStringLiteral("%@"), exception.reason());
        m_admin.reset();
        m_handle.reset();
      }
    }
    QVLog(QStringLiteral("Could not create cache structure, reinitialized backing store"));
  }
  if (!m_handle) return;

  try {
    m_cacheSize = _cacheSize();
    m_admin->setLastAccessDate();
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
  }
}

void QVPersistentCache::scheduleMaintenance() {
  m_maintenanceTarget = std::make_shared<MaintenanceTarget>();
  m_maintenanceTarget->cache = this;
  // A timer of the cache's own queue: the opening thread may be a worker that runs no loop, and
  // the main thread must not wait on deletes and compaction.
  m_maintenanceTimer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, m_queue);
  dispatch_source_set_event_handler(m_maintenanceTimer, [target = m_maintenanceTarget] {
    std::lock_guard lock(target->mutex);
    if (target->cache) target->cache->runMaintenancePass();
  });
  dispatch_source_set_timer(m_maintenanceTimer, dispatch_time(DISPATCH_TIME_NOW, std::int64_t(kFirstMaintenance * 1e9)),
                            std::uint64_t(kMaintenanceInterval * 1e9), 0);
  dispatch_resume(m_maintenanceTimer);
}

bool QVPersistentCache::_createStorageForDb(QVDatabaseHandle &handle, QVAdminTable &admin) {
  try {
    QStringList statements;
    const NSInteger version = admin.databaseVersion();
    if (version == 0) {
      statements << QStringLiteral("create table if not exists items (pk %1, key %2, accessDate %3, width %4, height "
                                   "%5, bpc %6, bpp %7, bpr %8, scale %9, mimeType %10, resourceSize %11, "
                                   "resourceData %12)")
                        .arg(QVDatabaseTypeIntegerPrimaryKey, QVDatabaseTypeText, QVDatabaseTypeDate,
                             QVDatabaseTypeInteger, QVDatabaseTypeInteger, QVDatabaseTypeInteger, QVDatabaseTypeInteger,
                             QVDatabaseTypeInteger, QVDatabaseTypeFloat)
                        .arg(QVDatabaseTypeText, QVDatabaseTypeInteger, QVDatabaseTypeBlob)
                 << QStringLiteral("create index if not exists items_key_index on items (key)");
      admin.setDatabaseVersion(2);
    } else if (version == 1) {
      statements << QStringLiteral("alter table items add column scale %1").arg(QVDatabaseTypeInteger)
                 << QStringLiteral("update items set scale = %1").arg(int(UIScreen::mainScreen()->scale()));
      admin.setDatabaseVersion(2);
    }
    const bool wal = QVSystemVersionAtLeast5_0();
    statements.prepend(QStringLiteral("pragma page_size=32768"));
    statements << (wal ? QStringLiteral("pragma journal_mode=WAL") : QStringLiteral("pragma journal_mode=off"))
               << (wal ? QStringLiteral("pragma synchronous=normal") : QStringLiteral("pragma synchronous=off"))
               << QStringLiteral("pragma locking_mode=exclusive");
    for (const QString &statement : std::as_const(statements))
      (void)handle.runStatement(statement);
    // A file whose items table lacks a column of this format (another program's table of that name)
    // is no cache file; the caller replaces it.
    QStringList columns;
    for (const QVariant &column : handle.columnInfoForTable(QStringLiteral("items"))) {
      columns << column.toMap().value(QStringLiteral("name")).toString().toLower();
    }
    for (const char *needed : {"pk", "key", "accessdate", "width", "height", "bpc", "bpp", "bpr", "scale", "mimetype",
                               "resourcesize", "resourcedata"}) {
      if (!columns.contains(QLatin1String(needed))) {
        QVLog(QStringLiteral("Could not create initial structure; table items has no column %@"),
              QString::fromLatin1(needed));
        return false;
      }
    }
    return true;
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("Could not create initial structure; %@"), exception.reason());
    return false;
  }
}

// ---- bookkeeping

void QVPersistentCache::addToCacheSize(qint64 delta) {
  // One atomic read-modify-write; the value written back is the one this change produced. The size
  // never passes below zero or above its range.
  uint32_t current = m_cacheSize.load();
  uint32_t next;
  do {
    next = uint32_t(std::clamp<qint64>(qint64(current) + delta, 0, qint64(UINT32_MAX)));
  } while (!m_cacheSize.compare_exchange_weak(current, next));
  if (!m_admin) return;
  try {
    m_admin->setProperty(QVariant(qlonglong(next)), kCacheSize, kStatistics);
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
  }
}

void QVPersistentCache::_setCacheSize() { addToCacheSize(0); }

uint32_t QVPersistentCache::_cacheSize() {
  if (!m_admin) return 0;
  const QVariant value = m_admin->numberValueForKey(kCacheSize, kStatistics);
  return uint32_t(std::clamp<qint64>(value.toLongLong(), 0, qint64(UINT32_MAX)));
}

bool QVPersistentCache::_unknownKeysContainsObject(const QString &key) const {
  std::lock_guard lock(m_unknownKeysLock);
  return m_unknownKeys.contains(key);
}

uint64_t QVPersistentCache::_unknownKeysGeneration() const {
  std::lock_guard lock(m_unknownKeysLock);
  return m_insertGeneration;
}

void QVPersistentCache::_unknownKeysAddObject(const QString &key, std::optional<uint64_t> seenGeneration) {
  std::lock_guard lock(m_unknownKeysLock);
  if (seenGeneration && *seenGeneration != m_insertGeneration) return;
  m_unknownKeys.insert(key);
}

void QVPersistentCache::_unknownKeysRemoveObject(const QString &key) {
  std::lock_guard lock(m_unknownKeysLock);
  ++m_insertGeneration;
  m_unknownKeys.remove(key);
}

void QVPersistentCache::_accessedIdsAddObject(qint64 pk) {
  std::lock_guard lock(m_accessedIdsLock);
  m_accessedIds.insert(pk);
}

void QVPersistentCache::_accessedIdsRemoveObjects(const QSet<qint64> &ids) {
  std::lock_guard lock(m_accessedIdsLock);
  m_accessedIds.subtract(ids);
}

void QVPersistentCache::_accessedIdsRemoveAllObjects() {
  std::lock_guard lock(m_accessedIdsLock);
  m_accessedIds.clear();
}

qsizetype QVPersistentCache::accessedIdCount() const {
  std::lock_guard lock(m_accessedIdsLock);
  return m_accessedIds.size();
}

bool QVPersistentCache::runWrite(const QString &sql, const QVariantList &arguments, const char *failureFormat) {
  if (!m_handle) return false;
  try {
    return m_handle->runStatement(sql, arguments);
  } catch (const NSException &exception) {
    QVLog(QString::fromLatin1(failureFormat), exception.reason());
    return false;
  }
}

qsizetype QVPersistentCache::runInChunks(const QString &prefix, const QVariantList &leading, const QVariantList &ids) {
  if (!m_handle) return 0;
  // Below the host-parameter limit, with room for the leading arguments.
  const qsizetype limit =
      std::max<qsizetype>(1, std::min<qsizetype>(m_handle->maximumArgumentCount(), 1000) - leading.size() - 1);
  qsizetype done = 0;
  while (done < ids.size()) {
    const QVariantList chunk = ids.mid(done, limit);
    if (!runWrite(prefix + QVDatabaseHandle::questionMarkListForCollection(chunk), leading + chunk, "%@")) break;
    done += chunk.size();
  }
  return done;
}

// ---- storing

bool QVPersistentCache::insertData(const QByteArray &data, const QString &key, const QString &mimeType) {
  if (data.isNull()) NSException::raise(NSInternalInconsistencyException, QStringLiteral("nil data"));
  if (!runWrite(QStringLiteral("insert into items (key, accessDate, mimeType, resourceSize, resourceData) values "
                               "(?,?,?,?,?)"),
                {key, QVariant::fromValue(NSDate::date()), stringOrNull(mimeType), qlonglong(data.size()), data},
                "Could not write output; %@")) {
    return false;
  }
  _unknownKeysRemoveObject(key);
  addToCacheSize(data.size());
  return true;
}

bool QVPersistentCache::replaceDataForKey(const QString &key, const QByteArray &data, const QString &mimeType) {
  (void)deleteItemForKey(key);
  return insertData(data, key, mimeType);
}

bool QVPersistentCache::insertImageRow(const QString &sql, const QVariantList &arguments, qsizetype length) {
  if (!runWrite(sql, arguments, "Could not write output; %@")) return false;
  _unknownKeysRemoveObject(arguments.value(0).toString());
  addToCacheSize(length);
  return true;
}

bool QVPersistentCache::insertCGImage(const CGImageRef &image, const QString &key, const QString &mimeType,
                                      CGFloat scale, const QVariantMap &properties) {
  if (!image) NSException::raise(NSInternalInconsistencyException, QStringLiteral("NULL image ref data"));
  if (mimeType != kJPEG && mimeType != kPNG) return _insertCGImage(image, key);
  if (!m_handle) return false;
  QByteArray encoded;
  const auto destination =
      CGImageDestinationCreateWithData(&encoded, mimeType == kJPEG ? kUTTypeJPEG : kUTTypePNG, 1, {});
  if (!destination) return false;
  CGImageDestinationAddImage(destination, image, properties);
  if (!CGImageDestinationFinalize(destination)) return false; // the cause is logged by the encoder
  return insertImageRow(
      QStringLiteral("insert into items (key, accessDate, width, height, scale, mimeType, resourceSize, resourceData) "
                     "values (?,?,?,?,?,?,?,?)"),
      {key, QVariant::fromValue(NSDate::date()), qlonglong(CGImageGetWidth(image)), qlonglong(CGImageGetHeight(image)),
       float(scale), mimeType, qlonglong(encoded.size()), encoded},
      encoded.size());
}

bool QVPersistentCache::_insertCGImage(const CGImageRef &image, const QString &key) {
  if (!image) NSException::raise(NSInternalInconsistencyException, QStringLiteral("NULL image ref data"));
  if (!m_handle) return false;
  const qint64 width = qint64(CGImageGetWidth(image));
  const qint64 height = qint64(CGImageGetHeight(image));
  const qint64 bytesPerRow = (width * qint64(kRawBytesPerPixel) + 15) / 16 * 16;
  const qint64 size = height * bytesPerRow;
  if (width <= 0 || height <= 0 || size > qint64(std::numeric_limits<int>::max())) {
    QVLog(QStringLiteral("Could not write output; no raw row for an image of %lld x %lld"), width, height);
    return false;
  }
  QByteArray pixels(qsizetype(size), '\0');
  const CGContextRef context =
      CGBitmapContextCreate(pixels.data(), size_t(width), size_t(height), kRawBitsPerComponent, size_t(bytesPerRow),
                            CGColorSpaceCreateDeviceRGB(), kRawBitmapInfo);
  if (!context) return false;
  CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), image);
  const void *drawn = CGBitmapContextGetData(context);
  if (!drawn) return false;
  const QByteArray data(static_cast<const char *>(drawn), qsizetype(size));
  return insertImageRow(QStringLiteral("insert into items (key, accessDate, width, height, bpc, bpp, bpr, mimeType, "
                                       "resourceSize, resourceData) values (?,?,?,?,?,?,?,?,?,?)"),
                        {key, QVariant::fromValue(NSDate::date()), width, height, qlonglong(kRawBitsPerComponent),
                         qlonglong(kRawBytesPerPixel), bytesPerRow, kARGB1555, size, data},
                        data.size());
}

// ---- reading

CGImageRef QVPersistentCache::copyCGImageForKey(const QString &key, NSInteger *size, CGFloat *scale) {
  if (key.isNull() || _unknownKeysContainsObject(key)) return nullptr;
  if (!m_handle) {
    _unknownKeysAddObject(key);
    return nullptr;
  }
  const uint64_t seen = _unknownKeysGeneration();
  QVariantList row;
  try {
    row =
        firstRow(m_handle->arrayForQuery(QStringLiteral("select pk, width, height, bpc, bpp, bpr, scale, mimeType, "
                                                        "resourceSize, resourcedata from items where key = ? limit 1"),
                                         {key}, true));
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
    return nullptr;
  }
  if (row.size() < 10) {
    _unknownKeysAddObject(key, seen);
    return nullptr;
  }
  _accessedIdsAddObject(row.at(0).toLongLong());
  const qint64 width = integerValue(row.at(1)), height = integerValue(row.at(2));
  const qint64 bitsPerComponent = integerValue(row.at(3)), bytesPerPixel = integerValue(row.at(4));
  const qint64 bytesPerRow = integerValue(row.at(5));
  if (scale) *scale = NSNull::isNilOrNull(row.at(6)) ? 0.0 : CGFloat(row.at(6).toFloat());
  const QString mimeType = NSNull::isNilOrNull(row.at(7)) ? QString() : row.at(7).toString();
  if (size) *size = NSInteger(integerValue(row.at(8)));
  // The provider shares the row's bytes; the image keeps them alive.
  const CGDataProviderRef provider = CGDataProviderCreateWithCFData(row.at(9).toByteArray());
  if (mimeType == kARGB1555) {
    // Dimensions come from the file: nothing negative reaches the image, and a blob shorter than
    // they claim gives no image.
    if (width <= 0 || height <= 0 || bitsPerComponent <= 0 || bytesPerPixel <= 0 || bytesPerRow <= 0) return nullptr;
    return CGImageCreate(size_t(width), size_t(height), size_t(bitsPerComponent), size_t(8 * bytesPerPixel),
                         size_t(bytesPerRow), CGColorSpaceCreateDeviceRGB(), kRawBitmapInfo, provider, nullptr, false,
                         kCGRenderingIntentDefault);
  }
  if (mimeType == kJPEG) return CGImageCreateWithJPEGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault);
  if (mimeType == kPNG) return CGImageCreateWithPNGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault);
  return nullptr;
}

std::optional<bool> QVPersistentCache::keyHasRows(const QString &key) {
  try {
    return !m_handle->arrayForQuery(QStringLiteral("select pk from items where key = ? limit 1"), {key}, true)
                .isEmpty();
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
    return std::nullopt;
  }
}

bool QVPersistentCache::hasItemForKey(const QString &key) {
  if (key.isNull() || _unknownKeysContainsObject(key)) return false;
  if (!m_handle) {
    _unknownKeysAddObject(key);
    return false;
  }
  const uint64_t seen = _unknownKeysGeneration();
  const std::optional<bool> found = keyHasRows(key);
  if (found == false) _unknownKeysAddObject(key, seen);
  return found.value_or(false);
}

QByteArray QVPersistentCache::dataForKey(const QString &key, const QString &mimeType) {
  if (key.isNull() || _unknownKeysContainsObject(key)) return {};
  if (!m_handle) {
    _unknownKeysAddObject(key);
    return {};
  }
  const uint64_t seen = _unknownKeysGeneration();
  QVariantList row;
  try {
    row = firstRow(m_handle->arrayForQuery(
        QStringLiteral("select pk, resourcedata from items where key = ? and mimeType = ? limit 1"),
        {key, stringOrNull(mimeType)}, true));
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
    return {};
  }
  if (row.size() < 2) {
    // Only a key without any row becomes unknown: a row of another MIME type still counts.
    if (keyHasRows(key) == false) _unknownKeysAddObject(key, seen);
    return {};
  }
  _accessedIdsAddObject(row.at(0).toLongLong());
  return row.at(1).toByteArray();
}

QByteArray QVPersistentCache::dataForKey(const QString &key) {
  if (key.isNull() || _unknownKeysContainsObject(key)) return {};
  if (!m_handle) {
    _unknownKeysAddObject(key);
    return {};
  }
  const uint64_t seen = _unknownKeysGeneration();
  QVariantList row;
  try {
    row = firstRow(m_handle->arrayForQuery(QStringLiteral("select pk, resourcedata from items where key = ? limit 1"),
                                           {key}, true));
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
    return {};
  }
  if (row.size() < 2) {
    _unknownKeysAddObject(key, seen);
    return {};
  }
  _accessedIdsAddObject(row.at(0).toLongLong());
  return row.at(1).toByteArray();
}

NSUInteger QVPersistentCache::resourceSizeForKey(const QString &key) {
  if (key.isNull()) return 0;
  if (!m_handle) return NSNotFound;
  try {
    const QVariantList row =
        firstRow(m_handle->arrayForQuery(QStringLiteral("select resourceSize from items where key = ?"), {key}, true));
    if (row.isEmpty()) return NSNotFound;
    return NSUInteger(std::max<qlonglong>(0, row.first().toLongLong()));
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
    return NSNotFound;
  }
}

QVariantMap QVPersistentCache::metadataForKey(const QString &key) {
  if (!m_handle || key.isNull()) return {};
  try {
    const QVariantList rows = m_handle->arrayForQuery(
        QStringLiteral("select key, accessDate, width, height, mimeType, scale, resourceSize from items where key = ?"),
        {key}, false);
    return rows.isEmpty() ? QVariantMap() : rows.first().toMap();
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
    return {};
  }
}

QVariantList QVPersistentCache::allKeys() {
  if (!m_handle) return {};
  try {
    return m_handle->stringColumnDataForQuery(QStringLiteral("select key from items"));
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
    return {};
  }
}

QString QVPersistentCache::largestImageKeyWithRootKey(const QString &rootKey) {
  if (!m_handle) return {};
  try {
    const QVariantList row = firstRow(m_handle->arrayForQuery(
        QStringLiteral("select key from items where key like ?") + QVDatabaseHandle::likeEscapeClause() +
            QStringLiteral(" order by width desc limit 1"),
        {QLatin1Char('%') + QVDatabaseHandle::escapedForLike(rootKey) + QLatin1Char('%')}, true));
    return row.isEmpty() || NSNull::isNull(row.first()) ? QString() : row.first().toString();
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
    return {};
  }
}

QVariantList QVPersistentCache::itemsForMimeType(const QString &mimeType) {
  if (!m_handle) return {};
  try {
    return m_handle->arrayForQuery(QStringLiteral("select * from items where mimeType = ?"), {mimeType}, false);
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
    return {};
  }
}

NSInteger QVPersistentCache::version() {
  if (!m_admin) return 0;
  try {
    return m_admin->numberValueForKey(QStringLiteral("version"), QStringLiteral("database")).toLongLong();
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
    return 0;
  }
}

// ---- deleting

bool QVPersistentCache::deleteItemForKey(const QString &key) {
  if (!hasItemForKey(key)) return true;
  qint64 total = 0;
  try {
    const QVariantList rows =
        m_handle->arrayForQuery(QStringLiteral("select resourceSize from items where key = ?"), {key}, true);
    if (rows.isEmpty()) return true;
    // Every row of the key goes, so every row's size is subtracted.
    for (const QVariant &row : rows)
      total += std::max<qlonglong>(0, row.toList().value(0).toLongLong());
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
    return false;
  }
  if (!runWrite(QStringLiteral("delete from items where key = ?"), {key}, "%@")) return false;
  addToCacheSize(-total);
  return true;
}

bool QVPersistentCache::deleteItemsWithKeyLike(const QString &pattern) {
  if (pattern.isEmpty()) return true;
  return deleteItemsWithAllKeysContaining({pattern});
}

bool QVPersistentCache::deleteItemsWithAllKeysContaining(const QStringList &patterns) {
  return deleteItemsWithKeysLike(patterns, QString());
}

bool QVPersistentCache::deleteItemsWithKeyPrefix(const QString &prefix) {
  return deleteItemsWithKeysLike({QVDatabaseHandle::escapedForLike(prefix) + QLatin1Char('%')},
                                 QVDatabaseHandle::likeEscapeClause());
}

bool QVPersistentCache::deleteItemsWithKeysLike(const QStringList &patterns, const QString &likeTail) {
  if (patterns.isEmpty() || !m_handle) return true;
  QString condition;
  QVariantList arguments;
  for (const QString &pattern : patterns) {
    if (!condition.isEmpty()) condition += QLatin1String(" OR ");
    condition += QLatin1String(" key like ? ") + likeTail;
    arguments.append(pattern);
  }
  QVariantList rows;
  try {
    rows = m_handle->arrayForQuery(QStringLiteral("select resourceSize, pk from items where ") + condition, arguments,
                                   true);
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
    return false;
  }
  if (rows.isEmpty()) return true;
  QVariantList ids;
  QList<qint64> sizes;
  for (const QVariant &value : std::as_const(rows)) {
    const QVariantList row = value.toList();
    if (row.size() != 2) continue;
    sizes.append(std::max<qlonglong>(0, row.at(0).toLongLong()));
    ids.append(row.at(1));
  }
  const qsizetype deleted = runInChunks(QStringLiteral("delete from items where pk in "), {}, ids);
  qint64 total = 0;
  for (qsizetype i = 0; i < deleted; ++i)
    total += sizes.at(i);
  if (total != 0) addToCacheSize(-total);
  return deleted == ids.size();
}

bool QVPersistentCache::deleteItemsForMimeType(const QString &mimeTypePrefix) {
  if (!m_handle) return false;
  const QString pattern = mimeTypePrefix + QStringLiteral("%%");
  qint64 total = 0;
  try {
    const QVariant sum =
        firstRow(m_handle->arrayForQuery(QStringLiteral("select sum(resourceSize) from items where mimeType like ?"),
                                         {pattern}, true))
            .value(0);
    total = std::max<qlonglong>(0, sum.toLongLong());
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
    return false;
  }
  if (!runWrite(QStringLiteral("delete from items where mimeType like ?"), {pattern}, "%@")) return false;
  addToCacheSize(-total);
  return runWrite(QStringLiteral("vacuum"), {}, "%@");
}

bool QVPersistentCache::clear() {
  if (!runWrite(QStringLiteral("delete from items"), {}, "%@")) return false;
  m_cacheSize = 0;
  _setCacheSize();
  _accessedIdsRemoveAllObjects();
  return true;
}

bool QVPersistentCache::enableCaseSensitiveLike() {
  return runWrite(QStringLiteral("pragma case_sensitive_like=ON"), {}, "Could not write output; %@");
}

// ---- maintenance

void QVPersistentCache::_updateCaches() {
  // One pass at a time: two would both subtract the sizes of the same deleted rows.
  dispatch_sync(m_queue, [this] { runMaintenancePass(); });
}

void QVPersistentCache::runMaintenancePass() {
  QSet<qint64> copy;
  {
    std::lock_guard lock(m_accessedIdsLock);
    copy = m_accessedIds;
  }
  if (!copy.isEmpty()) {
    QVariantList ids;
    ids.reserve(copy.size());
    for (qint64 pk : std::as_const(copy))
      ids.append(qlonglong(pk));
    const qsizetype done = runInChunks(QStringLiteral("update items set accessDate = ? where pk in "),
                                       {QVariant::fromValue(NSDate::date())}, ids);
    // Ids recorded since the copy, and those of a failed chunk, wait for the next pass.
    QSet<qint64> written;
    for (qsizetype i = 0; i < done; ++i)
      written.insert(ids.at(i).toLongLong());
    _accessedIdsRemoveObjects(written);
  }
  if (m_cacheSize.load() > m_maxSize) _LRUCleanupForMimeType();
}

void QVPersistentCache::_LRUCleanupForMimeType(const QString &mimeTypePrefix) {
  if (!m_handle) return;
  const double cutOff = NSDate::date().timeIntervalSinceReferenceDate() - kOneDay;
  QVariantList rows;
  try {
    rows = mimeTypePrefix.isNull()
               ? m_handle->arrayForQuery(QStringLiteral("select pk, accessDate, resourceSize from items"), {})
               : m_handle->arrayForQuery(
                     QStringLiteral("select pk, accessDate, resourceSize from items where mimeType like ?"),
                     {mimeTypePrefix + QStringLiteral("%%")});
  } catch (const NSException &exception) {
    QVLog(QStringLiteral("%@"), exception.reason());
    return;
  }
  // Reads not yet written down count as recent: a pass that copied the ids before such a read
  // would otherwise judge the item by its old date. Taken after the clock, so a read the
  // snapshot misses came after the cut-off was set.
  QSet<qint64> unwritten;
  {
    std::lock_guard lock(m_accessedIdsLock);
    unwritten = m_accessedIds;
  }
  qint64 remaining = m_cacheSize.load();
  QVariantList victims;
  QList<qint64> sizes;
  for (const QVariant &value : std::as_const(rows)) {
    if (remaining < qint64(m_maxSize)) break;
    const QVariantMap row = value.toMap();
    if (row.value(QStringLiteral("accessDate")).value<NSDate>().timeIntervalSinceReferenceDate() >= cutOff) continue;
    if (unwritten.contains(row.value(QStringLiteral("pk")).toLongLong())) continue;
    const qint64 size = std::max<qlonglong>(0, row.value(QStringLiteral("resourceSize")).toLongLong());
    victims.append(row.value(QStringLiteral("pk")));
    sizes.append(size);
    // The recorded size can be lower than the rows' sizes; the walk then ends at zero.
    remaining = std::max<qint64>(0, remaining - size);
    if (remaining < qint64(m_maxSize)) break;
  }
  if (victims.isEmpty()) return;
  const qsizetype deleted = runInChunks(QStringLiteral("delete from items where pk in "), {}, victims);
  (void)runWrite(QStringLiteral("vacuum"), {}, "%@");
  qint64 total = 0;
  for (qsizetype i = 0; i < deleted; ++i)
    total += sizes.at(i);
  if (deleted > 0) addToCacheSize(-total);
}

#include "Store/KSDownloadStore.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Store/KSURLConnectionRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

namespace {

QByteArray encodeMap(const QVariantMap &map) {
  return NSPropertyListSerialization::dataWithPropertyList(map, NSPropertyListBinaryFormat_v1_0, 0, nullptr);
}

QVariantMap decodeMap(const void *bytes, int size) {
  if (!bytes || size <= 0) return {};
  return NSPropertyListSerialization::propertyListWithData(QByteArray(static_cast<const char *>(bytes), size)).toMap();
}

QString columnText(sqlite3_stmt *statement, int index) {
  const auto *text = sqlite3_column_text(statement, index);
  return text ? QString::fromUtf8(reinterpret_cast<const char *>(text), sqlite3_column_bytes(statement, index))
              : QString();
}

QVariantMap columnMap(sqlite3_stmt *statement, int index) {
  return decodeMap(sqlite3_column_blob(statement, index), sqlite3_column_bytes(statement, index));
}

// A prepared statement that finalizes itself.
class KSDownloadStore_Statement {
public:
  KSDownloadStore_Statement(sqlite3 *db, const char *sql) {
    m_ok = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) == SQLITE_OK;
  }
  ~KSDownloadStore_Statement() { sqlite3_finalize(m_statement); }
  KSDownloadStore_Statement(const KSDownloadStore_Statement &) = delete;
  KSDownloadStore_Statement &operator=(const KSDownloadStore_Statement &) = delete;

  bool ok() const { return m_ok; }
  sqlite3_stmt *get() const { return m_statement; }
  void bind(int index, qint64 value) { m_ok = m_ok && sqlite3_bind_int64(m_statement, index, value) == SQLITE_OK; }
  void bind(int index, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    m_ok = m_ok &&
           sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
  }
  void bind(int index, const QByteArray &blob) {
    m_ok = m_ok &&
           sqlite3_bind_blob(m_statement, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT) == SQLITE_OK;
  }
  // One step that must finish the statement.
  bool run() { return m_ok && sqlite3_step(m_statement) == SQLITE_DONE; }

private:
  sqlite3_stmt *m_statement = nullptr;
  bool m_ok = false;
};

} // namespace

KSDownloadStore::~KSDownloadStore() { sqlite3_close(m_db); }

std::unique_ptr<KSDownloadStore> KSDownloadStore::open(const QString &path, NSErrorPtr *error) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  sqlite3 *db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
    if (error)
      *error = NSError::errorWithDomain(
          KSErrorDomain, 2,
          {{NSLocalizedDescriptionKey,
            QStringLiteral("Cannot open %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db)))}});
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<KSDownloadStore> store(new KSDownloadStore(db));
  sqlite3_busy_timeout(db, 2000);
  if (!store->exec("PRAGMA journal_mode=WAL;") || !store->exec("PRAGMA synchronous=NORMAL;") ||
      !store->exec("CREATE TABLE IF NOT EXISTS jobs (pid INTEGER PRIMARY KEY, seq INTEGER NOT NULL, phase TEXT NOT "
                   "NULL, error BLOB, properties BLOB, bytes INTEGER NOT NULL DEFAULT 0, total INTEGER NOT NULL "
                   "DEFAULT 0, media_index INTEGER NOT NULL DEFAULT 0, stage INTEGER NOT NULL DEFAULT 0);"
                   "CREATE TABLE IF NOT EXISTS assets (pid INTEGER NOT NULL, position INTEGER NOT NULL, type TEXT "
                   "NOT NULL, request BLOB, properties BLOB, bytes INTEGER NOT NULL DEFAULT 0, etag TEXT, "
                   "last_modified TEXT, PRIMARY KEY (pid, position));")) {
    if (error)
      *error = NSError::errorWithDomain(
          KSErrorDomain, 2,
          {{NSLocalizedDescriptionKey,
            QStringLiteral("Cannot set up %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db)))}});
    return nullptr;
  }
  return store;
}

bool KSDownloadStore::exec(const char *sql) {
  char *message = nullptr;
  if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  NSLog(QStringLiteral("KSDownloadStore: %@"), QString::fromUtf8(message ? message : "failed"));
  sqlite3_free(message);
  return false;
}

void KSDownloadStore::logFailure(const char *what) const {
  NSLog(QStringLiteral("KSDownloadStore: cannot %@: %@"), QString::fromLatin1(what),
        QString::fromUtf8(sqlite3_errmsg(m_db)));
}

std::optional<std::vector<KSDownloadRecord>> KSDownloadStore::loadAll() {
  std::vector<KSDownloadRecord> records;
  {
    KSDownloadStore_Statement jobs(m_db, "SELECT pid, seq, phase, error, properties, bytes, total, media_index, stage FROM jobs "
                         "ORDER BY seq");
    if (!jobs.ok()) {
      logFailure("read the jobs");
      return std::nullopt;
    }
    while (sqlite3_step(jobs.get()) == SQLITE_ROW) {
      KSDownloadRecord record;
      record.persistentIdentifier = sqlite3_column_int64(jobs.get(), 0);
      record.sequence = sqlite3_column_int64(jobs.get(), 1);
      record.phase = columnText(jobs.get(), 2);
      record.error = columnMap(jobs.get(), 3);
      record.properties = columnMap(jobs.get(), 4);
      record.bytesDownloaded = sqlite3_column_int64(jobs.get(), 5);
      record.bytesTotal = sqlite3_column_int64(jobs.get(), 6);
      record.mediaIndex = sqlite3_column_int(jobs.get(), 7);
      record.stage = KSDownloadRecord::Stage(std::clamp(sqlite3_column_int(jobs.get(), 8), 0, 2));
      records.push_back(std::move(record));
    }
  }
  for (auto &record : records) {
    KSDownloadStore_Statement assets(m_db, "SELECT type, request, properties, bytes, etag, last_modified FROM assets WHERE pid = ? "
                           "ORDER BY position");
    assets.bind(1, record.persistentIdentifier);
    if (!assets.ok()) {
      logFailure("read the assets");
      return std::nullopt;
    }
    while (sqlite3_step(assets.get()) == SQLITE_ROW) {
      KSDownloadRecord::Asset asset;
      asset.type = columnText(assets.get(), 0);
      asset.request = columnMap(assets.get(), 1);
      asset.properties = columnMap(assets.get(), 2);
      asset.bytes = sqlite3_column_int64(assets.get(), 3);
      asset.etag = columnText(assets.get(), 4);
      asset.lastModified = columnText(assets.get(), 5);
      record.assets.push_back(std::move(asset));
    }
  }
  return records;
}

bool KSDownloadStore::writeAssets(const KSDownloadRecord &record, bool withRequests) {
  for (size_t i = 0; i < record.assets.size(); ++i) {
    const auto &asset = record.assets[i];
    if (withRequests) {
      KSDownloadStore_Statement insert(m_db, "INSERT OR REPLACE INTO assets (pid, position, type, request, properties, bytes, etag, "
                             "last_modified) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
      insert.bind(1, record.persistentIdentifier);
      insert.bind(2, qint64(i));
      insert.bind(3, asset.type);
      insert.bind(4, encodeMap(asset.request));
      insert.bind(5, encodeMap(asset.properties));
      insert.bind(6, asset.bytes);
      insert.bind(7, asset.etag);
      insert.bind(8, asset.lastModified);
      if (!insert.run()) return false;
    } else {
      KSDownloadStore_Statement update(m_db, "UPDATE assets SET properties = ?, bytes = ?, etag = ?, last_modified = ? WHERE pid = ? "
                             "AND position = ?");
      update.bind(1, encodeMap(asset.properties));
      update.bind(2, asset.bytes);
      update.bind(3, asset.etag);
      update.bind(4, asset.lastModified);
      update.bind(5, record.persistentIdentifier);
      update.bind(6, qint64(i));
      if (!update.run()) return false;
    }
  }
  return true;
}

bool KSDownloadStore::insert(const KSDownloadRecord &record) {
  if (!exec("BEGIN IMMEDIATE;")) return false;
  KSDownloadStore_Statement job(m_db, "INSERT INTO jobs (pid, seq, phase, error, properties, bytes, total, media_index, stage) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  job.bind(1, record.persistentIdentifier);
  job.bind(2, record.sequence);
  job.bind(3, record.phase);
  job.bind(4, encodeMap(record.error));
  job.bind(5, encodeMap(record.properties));
  job.bind(6, record.bytesDownloaded);
  job.bind(7, record.bytesTotal);
  job.bind(8, qint64(record.mediaIndex));
  job.bind(9, qint64(record.stage));
  if (!job.run() || !writeAssets(record, true)) {
    logFailure("add a job");
    (void)exec("ROLLBACK;");
    return false;
  }
  return exec("COMMIT;");
}

bool KSDownloadStore::update(const KSDownloadRecord &record) {
  if (!exec("BEGIN IMMEDIATE;")) return false;
  KSDownloadStore_Statement job(m_db, "UPDATE jobs SET phase = ?, error = ?, properties = ?, bytes = ?, total = ?, media_index = ?, "
                      "stage = ? WHERE pid = ?");
  job.bind(1, record.phase);
  job.bind(2, encodeMap(record.error));
  job.bind(3, encodeMap(record.properties));
  job.bind(4, record.bytesDownloaded);
  job.bind(5, record.bytesTotal);
  job.bind(6, qint64(record.mediaIndex));
  job.bind(7, qint64(record.stage));
  job.bind(8, record.persistentIdentifier);
  if (!job.run() || !writeAssets(record, false)) {
    logFailure("update a job");
    (void)exec("ROLLBACK;");
    return false;
  }
  return exec("COMMIT;");
}

bool KSDownloadStore::updateProgress(qint64 persistentIdentifier, qint64 bytesDownloaded, qint64 bytesTotal) {
  KSDownloadStore_Statement job(m_db, "UPDATE jobs SET bytes = ?, total = ? WHERE pid = ?");
  job.bind(1, bytesDownloaded);
  job.bind(2, bytesTotal);
  job.bind(3, persistentIdentifier);
  if (!job.run()) {
    logFailure("save progress");
    return false;
  }
  return true;
}

bool KSDownloadStore::remove(qint64 persistentIdentifier) {
  KSDownloadStore_Statement assets(m_db, "DELETE FROM assets WHERE pid = ?");
  assets.bind(1, persistentIdentifier);
  KSDownloadStore_Statement job(m_db, "DELETE FROM jobs WHERE pid = ?");
  job.bind(1, persistentIdentifier);
  if (!assets.run() || !job.run()) {
    logFailure("remove a job");
    return false;
  }
  return true;
}

bool KSDownloadStore::removeAll() { return exec("DELETE FROM assets; DELETE FROM jobs;"); }

QVariantMap KSDownloadStore::encodeError(const NSErrorPtr &error) {
  if (!error) return {};
  QVariantMap encoded{{QStringLiteral("domain"), error->domain()},
                      {QStringLiteral("code"), qint64(error->code())},
                      {QStringLiteral("description"), error->localizedDescription()}};
  const QVariant status = error->userInfo().value(KSErrorHTTPStatusCodeKey);
  if (status.isValid()) encoded.insert(QStringLiteral("status"), status.toLongLong());
  return encoded;
}

NSErrorPtr KSDownloadStore::decodeError(const QVariantMap &encoded) {
  if (encoded.isEmpty()) return nullptr;
  QVariantMap userInfo{{NSLocalizedDescriptionKey, encoded.value(QStringLiteral("description"))}};
  if (encoded.contains(QStringLiteral("status")))
    userInfo.insert(KSErrorHTTPStatusCodeKey, encoded.value(QStringLiteral("status")));
  return NSError::errorWithDomain(encoded.value(QStringLiteral("domain")).toString(),
                                  encoded.value(QStringLiteral("code")).toLongLong(), userInfo);
}

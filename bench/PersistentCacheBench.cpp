// Persistent cache: puts and gets of 4 KiB values, against bare prepared SQLite statements on a file
// with the same schema and settings, in the same run.

#include "Cache/QVPersistentCache.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

double bareSqlite(const QString &path, int count, const QByteArray &value) {
  sqlite3 *db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  for (const char *sql :
       {"create table items (pk integer primary key, key text, accessDate date, width integer, height integer, bpc "
        "integer, bpp integer, bpr integer, scale float, mimeType text, resourceSize integer, resourceData blob)",
        "create index items_key_index on items (key)", "pragma journal_mode=WAL", "pragma synchronous=normal",
        "pragma locking_mode=exclusive"}) {
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  }
  sqlite3_stmt *insert = nullptr;
  sqlite3_stmt *select = nullptr;
  sqlite3_prepare_v2(db, "insert into items (key, accessDate, mimeType, resourceSize, resourceData) values (?,?,?,?,?)",
                     -1, &insert, nullptr);
  sqlite3_prepare_v2(db, "select pk, resourcedata from items where key = ? and mimeType = ? limit 1", -1, &select,
                     nullptr);
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < count; ++i) {
    const QByteArray key = QByteArray::number(i);
    sqlite3_bind_text(insert, 1, key.constData(), int(key.size()), SQLITE_STATIC);
    sqlite3_bind_double(insert, 2, 1000.0 + i);
    sqlite3_bind_text(insert, 3, "a/b", 3, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 4, value.size());
    sqlite3_bind_blob(insert, 5, value.constData(), int(value.size()), SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  qint64 bytes = 0;
  for (int i = 0; i < count; ++i) {
    const QByteArray key = QByteArray::number(i);
    sqlite3_bind_text(select, 1, key.constData(), int(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(select, 2, "a/b", 3, SQLITE_STATIC);
    if (sqlite3_step(select) == SQLITE_ROW) {
      bytes +=
          QByteArray(static_cast<const char *>(sqlite3_column_blob(select, 1)), sqlite3_column_bytes(select, 1)).size();
    }
    sqlite3_reset(select);
  }
  const double seconds = timer.nsecsElapsed() / 1e9;
  benchmark::DoNotOptimize(bytes);
  sqlite3_finalize(insert);
  sqlite3_finalize(select);
  sqlite3_close(db);
  return seconds;
}

double throughCache(const QString &path, int count, const QByteArray &value) {
  QVPersistentCache cache(path, 0);
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < count; ++i) {
    if (!cache.insertData(value, QString::number(i), QStringLiteral("a/b"))) std::abort();
  }
  qint64 bytes = 0;
  for (int i = 0; i < count; ++i)
    bytes += cache.dataForKey(QString::number(i), QStringLiteral("a/b")).size();
  const double seconds = timer.nsecsElapsed() / 1e9;
  benchmark::DoNotOptimize(bytes);
  return seconds;
}

void BM_PersistentCachePutGet(benchmark::State &state) {
  const int count = int(state.range(0));
  const QByteArray value(4096, 'v');
  double baseline = 0;
  double cache = 0;
  for (auto _ : state) {
    QTemporaryDir dir;
    baseline = bareSqlite(dir.filePath(QStringLiteral("bare.db")), count, value);
    cache = throughCache(dir.filePath(QStringLiteral("cache.db")), count, value);
  }
  state.counters["bare_s"] = baseline;
  state.counters["cache_s"] = cache;
  state.counters["ratio"] = cache / baseline;
}

} // namespace

BENCHMARK(BM_PersistentCachePutGet)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

#pragma once
// The baselines' side of the store benchmarks: a store file opened with plain SQLite, prepared
// statements, the fixed server date layout read by position, and the store's entity codes.

#include <QDateTime>
#include <QDirIterator>
#include <QHash>
#include <QString>

#include <sqlite3.h>

namespace lumora::bench {

class RawSQLite {
public:
  explicit RawSQLite(const QString &path) {
    sqlite3_open(path.toUtf8().constData(), &m_db);
    // The store's own settings: write-ahead log, normal synchronisation.
    m_ok = m_db && exec("PRAGMA synchronous=NORMAL") && readEntityCodes();
  }
  ~RawSQLite() { sqlite3_close(m_db); }
  RawSQLite(const RawSQLite &) = delete;
  RawSQLite &operator=(const RawSQLite &) = delete;

  bool ok() const { return m_ok; }
  qint64 entity(const QString &name) const { return m_entities.value(name); }

  bool exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  sqlite3_stmt *prepare(const char *sql) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) m_ok = false;
    return st;
  }
  void step(sqlite3_stmt *st) {
    if (sqlite3_step(st) != SQLITE_DONE) m_ok = false;
    sqlite3_reset(st);
  }
  // The first column of the first row, 0 without one.
  qint64 queryInt(const char *sql) {
    sqlite3_stmt *st = prepare(sql);
    qint64 value = 0;
    if (st && sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return value;
  }
  static void bindInt(sqlite3_stmt *st, int i, qint64 v) { sqlite3_bind_int64(st, i, v); }
  static void bindText(sqlite3_stmt *st, int i, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
  }
  // The store file named `storeName` somewhere under `folder` (not its log or shared memory); empty
  // without one.
  static QString storeFileIn(const QString &folder, const QString &storeName) {
    QDirIterator files(folder, {storeName + QStringLiteral("*")}, QDir::Files, QDirIterator::Subdirectories);
    QString found;
    while (files.hasNext()) {
      const QString path = files.next();
      if (!path.endsWith(QLatin1String("-wal")) && !path.endsWith(QLatin1String("-shm"))) found = path;
    }
    return found;
  }
  // The fixed layout "yyyy-MM-ddTHH:mm:ss.SSS +hhmm", read by position.
  static double parseDate(const QString &text) {
    auto n = [&](int from, int count) { return QStringView(text).mid(from, count).toInt(); };
    const QDateTime when(QDate(n(0, 4), n(5, 2), n(8, 2)), QTime(n(11, 2), n(14, 2), n(17, 2), n(20, 3)), Qt::UTC);
    const int offset = (n(25, 2) * 3600 + n(27, 2) * 60) * (text[24] == QLatin1Char('-') ? -1 : 1);
    return double(when.toMSecsSinceEpoch()) / 1000.0 - offset - 978307200.0;
  }

private:
  bool readEntityCodes() {
    sqlite3_stmt *st = prepare("SELECT Z_ENT, Z_NAME FROM Z_ENTITIES");
    while (st && sqlite3_step(st) == SQLITE_ROW)
      m_entities.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))),
                        sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return !m_entities.isEmpty();
  }

  sqlite3 *m_db = nullptr;
  bool m_ok = false;
  QHash<QString, qint64> m_entities;
};

} // namespace lumora::bench

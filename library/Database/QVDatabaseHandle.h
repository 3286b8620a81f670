#pragma once
// One SQLite connection to one database file. Every statement runs synchronously on the handle's
// own serial queue, so the connection is never used by two threads at once. Query statements are
// prepared once per SQL text and reused. Every SQLite failure becomes one line on standard output
// and a raised NSException named "QVDatabaseHandleStatementException" with SQLite's message.

#include "Database/QVDatabaseCursor.h"
#include "Foundation/NSObjCRuntime.h"
#include "Foundation/dispatch.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

class QVDatabaseHandle {
  struct Private {};

public:
  // Opens (creating when missing) the file read-write; empty when SQLite cannot open it. Nothing is
  // executed at open.
  static std::shared_ptr<QVDatabaseHandle> handleWithPath(const QString &path);
  QVDatabaseHandle(Private, sqlite3 *connection);
  ~QVDatabaseHandle();
  QVDatabaseHandle(const QVDatabaseHandle &) = delete;
  QVDatabaseHandle &operator=(const QVDatabaseHandle &) = delete;

  // Runs one statement, keeping no rows. Raises on failure, so a normal return is true.
  [[nodiscard]] bool runStatement(const QString &sql, const QVariantList &arguments = {});
  [[deprecated("use runStatement")]] [[nodiscard]] bool runSql(const QString &sql, const QVariantList &arguments);

  // One element per row: with rawRows a QVariantList of the values in column order, else a
  // QVariantMap from column name to value. Raises on failure.
  QVariantList arrayForQuery(const QString &sql, const QVariantList &arguments, bool rawRows);
  QVariantList arrayForQuery(const QString &sql, const QVariantList &arguments) {
    return arrayForQuery(sql, arguments, false);
  }
  // The first column of every row as a QString (NSNull for NULL); empty when there is no row.
  // Raises on failure.
  QVariantList stringColumnDataForQuery(const QString &sql, const QVariantList &arguments = {});

  // One map per table, holding "name".
  QVariantList tableNames();
  // One map per column, as the table_info pragma reports them, every value as text.
  QVariantList columnInfoForTable(const QString &table);
  QString version() const;
  bool passesIntegrityCheck();
  // Whether the last statement failed because another connection holds the file (past the wait).
  bool lastFailureWasLocked() const;
  // How long a statement waits for another connection to let go of the file (handles opened
  // later); tests shorten it.
  static constexpr int kBusyWaitMilliseconds = 5000;
  static void setBusyWaitForTesting(int milliseconds);

  // "(?)", "(?,?)", ... for that many values; a null string for none.
  static QString questionMarkListForCollection(qsizetype count);
  static QString questionMarkListForCollection(const QVariantList &collection) {
    return questionMarkListForCollection(collection.size());
  }
  // Text matched literally by a LIKE pattern written with likeEscapeClause(): "%", "_" and the
  // escape character itself are escaped.
  static QString escapedForLike(const QString &text);
  // The clause " escape '\'" that follows "like ?" for such patterns.
  static QString likeEscapeClause();
  // The most values one statement may bind.
  int maximumArgumentCount() const;

  // The exception name this handle raises.
  static QString statementExceptionName();

  // Only on the access queue.
  QVDatabaseCursor *_cursorForQuery(const QString &sql, const QVariantList &arguments);
  sqlite3 *_databaseHandle() const { return m_connection; }
  // Keeps the UTF-8 of bound texts alive in `texts` until the statement has been stepped.
  bool _bindArguments(const QVariantList &arguments, sqlite3_stmt *statement, std::vector<QByteArray> &texts);
  QVariantList _stringRowsForQuery(const QString &sql);
  [[noreturn]] void _reportErrorInFunction(const char *function, const QString &message) const;

private:
  // Runs the block on the access queue; an exception inside is logged with the operation's name and
  // leaves the run failed (false).
  bool runOnQueue(const char *function, const std::function<void()> &block);
  QString currentErrorMessage() const;

  sqlite3 *m_connection = nullptr;
  QHash<QString, std::shared_ptr<QVDatabaseCursor>> m_statementCache;
  std::vector<QByteArray> m_cursorTexts; // UTF-8 of the texts bound to the cursor in use
  dispatch_queue_t m_queue = dispatch_queue_create("com.zelvar.corvanemobile.qvdatabasehandle");
};

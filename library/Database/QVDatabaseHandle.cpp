#include "Database/QVDatabaseHandle.h"

#include <atomic>

#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"

#include <sqlite3.h>

#include <cstdio>

namespace {

const char *const kRunStatement = "-[QVDatabaseHandle runStatement:arguments:]";
const char *const kArrayForQuery = "-[QVDatabaseHandle arrayForQuery:arguments:rawRows:]";
const char *const kStringColumn = "-[QVDatabaseHandle stringColumnDataForQuery:withArguments:]";
const char *const kStringRows = "-[QVDatabaseHandle _stringRowsForQuery:]";
const char *const kCursorForQuery = "-[QVDatabaseHandle _cursorForQuery:withArguments:]";

bool isStepSuccess(int result) { return result == SQLITE_ROW || result == SQLITE_DONE || result == SQLITE_OK; }

} // namespace

namespace {
std::atomic<int> QVDatabaseHandle_busyWait = QVDatabaseHandle::kBusyWaitMilliseconds;
} // namespace

void QVDatabaseHandle::setBusyWaitForTesting(int milliseconds) {
  QVDatabaseHandle_busyWait = milliseconds < 0 ? kBusyWaitMilliseconds : milliseconds;
}

std::shared_ptr<QVDatabaseHandle> QVDatabaseHandle::handleWithPath(const QString &path) {
  sqlite3 *connection = nullptr;
  const int result =
      sqlite3_open_v2(path.toUtf8().constData(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (result != SQLITE_OK) {
    sqlite3_close(connection);
    return nullptr;
  }
  // A connection closing elsewhere (caches lock their file while open) is waited for, not failed.
  sqlite3_busy_timeout(connection, QVDatabaseHandle_busyWait.load());
  return std::make_shared<QVDatabaseHandle>(Private{}, connection);
}

QVDatabaseHandle::QVDatabaseHandle(Private, sqlite3 *connection) : m_connection(connection) {}

QVDatabaseHandle::~QVDatabaseHandle() {
  for (const auto &cursor : std::as_const(m_statementCache))
    (void)cursor->close();
  m_statementCache.clear();
  sqlite3_close(m_connection);
}

QString QVDatabaseHandle::statementExceptionName() { return QStringLiteral("QVDatabaseHandleStatementException"); }

bool QVDatabaseHandle::lastFailureWasLocked() const {
  const int code = sqlite3_errcode(m_connection) & 0xff;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

QString QVDatabaseHandle::currentErrorMessage() const { return QString::fromUtf8(sqlite3_errmsg(m_connection)); }

void QVDatabaseHandle::_reportErrorInFunction(const char *function, const QString &message) const {
  const QByteArray line = QStringLiteral("%1: Could not run statement %2\n")
                              .arg(QLatin1String(function), message)
                              .toLatin1(); // non-ASCII becomes '?'
  std::fputs(line.constData(), stdout);
  std::fflush(stdout);
  NSException::raise(statementExceptionName(), message);
}

bool QVDatabaseHandle::runOnQueue(const char *function, const std::function<void()> &block) {
  bool ok = true;
  dispatch_sync(m_queue, [&] {
    try {
      block();
    } catch (const NSException &exception) {
      // The platform gives no call-stack symbols here; an empty list stands in their place.
      NSLogString(QStringLiteral("%1 %2\n(\n)").arg(QLatin1String(function), exception.reason()));
      ok = false;
    } catch (const std::exception &exception) {
      NSLogString(QStringLiteral("%1 %2\n(\n)").arg(QLatin1String(function), QString::fromUtf8(exception.what())));
      ok = false;
    }
  });
  return ok;
}

bool QVDatabaseHandle::_bindArguments(const QVariantList &arguments, sqlite3_stmt *statement,
                                      std::vector<QByteArray> &texts) {
  texts.reserve(texts.size() + arguments.size());
  int index = 0;
  for (const QVariant &argument : arguments) {
    ++index;
    int result = SQLITE_OK;
    const int type = argument.metaType().id();
    if (type == QMetaType::QString) {
      texts.push_back(argument.toString().toUtf8());
      result = sqlite3_bind_text(statement, index, texts.back().constData(), int(texts.back().size()), SQLITE_STATIC);
    } else if (argument.metaType() == QMetaType::fromType<NSDate>()) {
      result = sqlite3_bind_double(statement, index, argument.value<NSDate>().timeIntervalSinceReferenceDate());
    } else if (type == QMetaType::QByteArray) {
      // The caller's list keeps the bytes alive until the statement has been stepped.
      const QByteArray &bytes = *static_cast<const QByteArray *>(argument.constData());
      result = sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    } else if (NSNull::isNull(argument)) {
      result = sqlite3_bind_null(statement, index);
    } else {
      const char *code = NSNumber::objCType(argument);
      const QByteArray encoding = code ? QByteArray(code) : QByteArray();
      if (encoding == "c") {
        result = sqlite3_bind_int(statement, index, argument.toBool() ? 1 : 0);
      } else if (encoding == "i" || encoding == "q") {
        result = sqlite3_bind_int64(statement, index, argument.toLongLong());
      } else if (encoding == "f") {
        result = sqlite3_bind_double(statement, index, double(argument.toFloat()));
      } else if (encoding == "d") {
        result = sqlite3_bind_double(statement, index, argument.toDouble());
      }
      // Any other kind binds nothing: the parameter stays NULL.
    }
    if (result != SQLITE_OK) return false;
  }
  return true;
}

bool QVDatabaseHandle::runStatement(const QString &sql, const QVariantList &arguments) {
  bool succeeded = false;
  QString message;
  const bool ran = runOnQueue(kRunStatement, [&] {
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    const int prepared = sqlite3_prepare_v2(m_connection, text.constData(), -1, &statement, nullptr);
    std::vector<QByteArray> texts;
    int stepped = SQLITE_ERROR;
    if (prepared == SQLITE_OK && statement) {
      (void)_bindArguments(arguments, statement, texts);
      stepped = sqlite3_step(statement);
    } else if (prepared == SQLITE_OK) {
      stepped = SQLITE_OK; // only white space or a comment: nothing to run
    }
    if (!isStepSuccess(stepped) || prepared != SQLITE_OK) message = currentErrorMessage();
    const int finalized = sqlite3_finalize(statement);
    if (message.isNull() && finalized != SQLITE_OK) message = currentErrorMessage();
    succeeded = prepared == SQLITE_OK && isStepSuccess(stepped) && finalized == SQLITE_OK;
  });
  if (!ran || !succeeded) _reportErrorInFunction(kRunStatement, message.isNull() ? currentErrorMessage() : message);
  return true;
}

bool QVDatabaseHandle::runSql(const QString &sql, const QVariantList &arguments) {
  NSLogString(QStringLiteral("%1 deprecated").arg(QLatin1String("-[QVDatabaseHandle runSql:withArguments:]")));
  return runStatement(sql, arguments);
}

QVDatabaseCursor *QVDatabaseHandle::_cursorForQuery(const QString &sql, const QVariantList &arguments) {
  // Cached cursors are reset (their bindings cleared) after each run, so the texts of the previous
  // run are no longer referenced here.
  std::vector<QByteArray> &texts = m_cursorTexts;
  texts.clear();
  auto found = m_statementCache.constFind(sql);
  if (found != m_statementCache.cend()) {
    QVDatabaseCursor *cursor = found->get();
    (void)cursor->reset();
    (void)_bindArguments(arguments, cursor->statement(), texts);
    return cursor;
  }
  sqlite3_stmt *statement = nullptr;
  const QByteArray text = sql.toUtf8();
  if (sqlite3_prepare_v2(m_connection, text.constData(), -1, &statement, nullptr) != SQLITE_OK || !statement) {
    const QString message = currentErrorMessage();
    sqlite3_finalize(statement);
    _reportErrorInFunction(kCursorForQuery, message);
  }
  (void)_bindArguments(arguments, statement, texts);
  auto cursor = std::make_shared<QVDatabaseCursor>(statement);
  m_statementCache.insert(sql, cursor);
  return cursor.get();
}

QVariantList QVDatabaseHandle::arrayForQuery(const QString &sql, const QVariantList &arguments, bool rawRows) {
  QVariantList rows;
  bool succeeded = false;
  QString message;
  const bool ran = runOnQueue(kArrayForQuery, [&] {
    message = QString();
    QVDatabaseCursor *cursor = nullptr;
    try {
      cursor = _cursorForQuery(sql, arguments);
      if (rawRows) {
        while (auto row = cursor->nextRowAsArray())
          rows.append(QVariant(std::move(*row)));
      } else {
        while (auto row = cursor->nextRowAsDictionary())
          rows.append(QVariant(std::move(*row)));
      }
    } catch (...) {
      message = currentErrorMessage();
      if (cursor) (void)cursor->reset();
      throw;
    }
    (void)cursor->reset();
    succeeded = true;
  });
  if (!ran || !succeeded) _reportErrorInFunction(kArrayForQuery, message.isNull() ? currentErrorMessage() : message);
  return rows;
}

QVariantList QVDatabaseHandle::stringColumnDataForQuery(const QString &sql, const QVariantList &arguments) {
  QVariantList values;
  int resultCode = SQLITE_OK;
  bool failed = false;
  QString message;
  const bool ran = runOnQueue(kStringColumn, [&] {
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    resultCode = sqlite3_prepare_v2(m_connection, text.constData(), -1, &statement, nullptr);
    if (resultCode != SQLITE_OK || !statement) {
      message = currentErrorMessage();
      sqlite3_finalize(statement);
      return;
    }
    std::vector<QByteArray> texts;
    if (!arguments.isEmpty()) (void)_bindArguments(arguments, statement, texts);
    int stepped;
    while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
      if (sqlite3_column_type(statement, 0) == SQLITE_NULL) {
        values.append(NSNull::null());
      } else {
        const auto *chars = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        values.append(QString::fromUtf8(chars, sqlite3_column_bytes(statement, 0)));
      }
    }
    if (stepped != SQLITE_DONE && stepped != SQLITE_OK) {
      failed = true;
      message = currentErrorMessage();
    }
    resultCode = sqlite3_finalize(statement);
  });
  if (!ran || failed || resultCode != SQLITE_OK) {
    _reportErrorInFunction(kStringColumn, message.isNull() ? currentErrorMessage() : message);
  }
  return values;
}

QVariantList QVDatabaseHandle::_stringRowsForQuery(const QString &sql) {
  QVariantList rows;
  int result = SQLITE_OK;
  QString message;
  const bool ran = runOnQueue(kStringRows, [&] {
    const QByteArray text = sql.toUtf8();
    auto perRow = [](void *context, int columns, char **values, char **names) -> int {
      QVariantMap row;
      for (int i = 0; i < columns; ++i) {
        if (names[i] && values[i]) row.insert(QString::fromUtf8(names[i]), QString::fromUtf8(values[i]));
      }
      static_cast<QVariantList *>(context)->append(row);
      return 0;
    };
    char *error = nullptr;
    result = sqlite3_exec(m_connection, text.constData(), perRow, &rows, &error);
    if (result != SQLITE_OK) message = error ? QString::fromUtf8(error) : currentErrorMessage();
    sqlite3_free(error);
  });
  if (!ran || result != SQLITE_OK)
    _reportErrorInFunction(kStringRows, message.isNull() ? currentErrorMessage() : message);
  return rows;
}

QVariantList QVDatabaseHandle::tableNames() {
  return _stringRowsForQuery(QStringLiteral("SELECT name FROM sqlite_master where type = 'table'"));
}

QVariantList QVDatabaseHandle::columnInfoForTable(const QString &table) {
  // The name goes in as a quoted identifier, so no table name can change the statement.
  QString quoted = table;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return _stringRowsForQuery(QStringLiteral("pragma table_info(\"%1\")").arg(quoted));
}

QString QVDatabaseHandle::version() const {
  return QStringLiteral("sqlite3 library version: ") + QString::fromUtf8(sqlite3_libversion());
}

bool QVDatabaseHandle::passesIntegrityCheck() {
  try {
    const QVariantList rows = arrayForQuery(QStringLiteral("pragma quick_check(1)"), {}, true);
    if (rows.isEmpty()) return false;
    const QVariantList first = rows.first().toList();
    return !first.isEmpty() && first.first().metaType().id() == QMetaType::QString &&
           first.first().toString() == QLatin1String("ok");
  } catch (const NSException &) {
    return false;
  }
}

QString QVDatabaseHandle::escapedForLike(const QString &text) {
  QString escaped;
  escaped.reserve(text.size());
  for (const QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) escaped += QLatin1Char('\\');
    escaped += c;
  }
  return escaped;
}

QString QVDatabaseHandle::likeEscapeClause() { return QStringLiteral(" escape '\\'"); }

QString QVDatabaseHandle::questionMarkListForCollection(qsizetype count) {
  if (count <= 0) return {};
  if (count == 1) return QStringLiteral("(?)");
  QString list;
  list.reserve(count * 2 + 1);
  list += QLatin1String("(?,");
  for (qsizetype i = 0; i < count - 2; ++i)
    list += QLatin1String("?,");
  list += QLatin1String("?)");
  return list;
}

int QVDatabaseHandle::maximumArgumentCount() const {
  return sqlite3_limit(m_connection, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
}

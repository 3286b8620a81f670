#include "Database/QVDatabaseCursor.h"

#include "Database/QVDatabaseHandle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNull.h"

#include <sqlite3.h>

#include <cstring>

const QString QVDatabaseTypeInteger = QStringLiteral("integer");
const QString QVDatabaseTypeFloat = QStringLiteral("float");
const QString QVDatabaseTypeText = QStringLiteral("text");
const QString QVDatabaseTypeDate = QStringLiteral("date");
const QString QVDatabaseTypeBlob = QStringLiteral("blob");
const QString QVDatabaseTypeNull = QStringLiteral("null");
const QString QVDatabaseTypeUndeclared = QStringLiteral("undeclared");
const QString QVDatabaseTypeIntegerPrimaryKey = QStringLiteral("integer primary key");

namespace {

// The declared type of a column taken straight from a table, tested in this order, without regard
// to case. "decimal" must match whole (its terminator included); the others by prefix.
const QString &typeForDeclaredType(const char *declared) {
  if (!declared) return QVDatabaseTypeUndeclared;
  const struct {
    const char *word;
    size_t compared;
    const QString &type;
  } rules[] = {
      {"integer", 7, QVDatabaseTypeInteger}, {"float", 5, QVDatabaseTypeFloat}, {"decimal", 8, QVDatabaseTypeFloat},
      {"real", 4, QVDatabaseTypeFloat},      {"text", 4, QVDatabaseTypeText},   {"varchar", 7, QVDatabaseTypeText},
      {"timestamp", 9, QVDatabaseTypeDate},  {"date", 4, QVDatabaseTypeDate},   {"blob", 4, QVDatabaseTypeBlob},
      {"null", 4, QVDatabaseTypeNull},
  };
  for (const auto &rule : rules) {
    if (sqlite3_strnicmp(declared, rule.word, int(rule.compared)) == 0) return rule.type;
  }
  return QVDatabaseTypeUndeclared;
}

} // namespace

QVDatabaseCursor::QVDatabaseCursor(sqlite3_stmt *statement) : m_statement(statement) {
  m_columnCount = sqlite3_column_count(statement);
  m_columnNames.reserve(m_columnCount);
  m_columnTypes.reserve(m_columnCount);
  for (int i = 0; i < m_columnCount; ++i) {
    m_columnNames.push_back(QString::fromUtf8(sqlite3_column_name(statement, i)));
    m_columnTypes.push_back(&typeForDeclaredType(sqlite3_column_decltype(statement, i)));
  }
}

QVDatabaseCursor::~QVDatabaseCursor() { (void)close(); }

std::unique_ptr<QVDatabaseCursor> QVDatabaseCursor::cursorWithQuery(const QString &sql,
                                                                    const QVDatabaseHandle &handle) {
  sqlite3_stmt *statement = nullptr;
  const QByteArray text = sql.toUtf8();
  if (sqlite3_prepare_v2(handle._databaseHandle(), text.constData(), -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  return std::make_unique<QVDatabaseCursor>(statement);
}

QString QVDatabaseCursor::columnNameAtIndex(int index) const {
  return index >= 0 && index < m_columnCount ? m_columnNames[index] : QString();
}

const QString &QVDatabaseCursor::columnTypeAtIndex(int index) const {
  return index >= 0 && index < m_columnCount ? *m_columnTypes[index] : QVDatabaseTypeUndeclared;
}

const QString &QVDatabaseCursor::_undeclaredTypeForColumnIndex(int index) const {
  switch (sqlite3_column_type(m_statement, index)) {
  case SQLITE_INTEGER: return QVDatabaseTypeInteger;
  case SQLITE_FLOAT: return QVDatabaseTypeFloat;
  case SQLITE_BLOB: return QVDatabaseTypeBlob;
  case SQLITE_NULL: return QVDatabaseTypeNull;
  default: return QVDatabaseTypeText;
  }
}

QVariant QVDatabaseCursor::valueAtColumn(int index, const QString &type) const {
  if (sqlite3_column_type(m_statement, index) == SQLITE_NULL) return NSNull::null();
  if (&type == &QVDatabaseTypeInteger) return QVariant(qlonglong(sqlite3_column_int64(m_statement, index)));
  if (&type == &QVDatabaseTypeFloat) return QVariant(sqlite3_column_double(m_statement, index));
  if (&type == &QVDatabaseTypeText) {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, index));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, index));
  }
  if (&type == &QVDatabaseTypeDate) return QVariant::fromValue(NSDate(sqlite3_column_double(m_statement, index)));
  if (&type == &QVDatabaseTypeBlob) {
    const void *bytes = sqlite3_column_blob(m_statement, index);
    return QByteArray(static_cast<const char *>(bytes), sqlite3_column_bytes(m_statement, index));
  }
  // A column declared "null" holding a value: no conversion exists.
  NSException::raise(NSInternalInconsistencyException, QStringLiteral("nil value for column of type %1").arg(type));
}

std::optional<QVariantList> QVDatabaseCursor::nextRowAsArray() {
  if (m_closed) return std::nullopt;
  if (sqlite3_step(m_statement) != SQLITE_ROW) return std::nullopt;
  QVariantList row;
  row.reserve(m_columnCount);
  for (int i = 0; i < m_columnCount; ++i) {
    const QString *type = m_columnTypes[i];
    if (type == &QVDatabaseTypeUndeclared) type = &_undeclaredTypeForColumnIndex(i);
    row.append(valueAtColumn(i, *type));
  }
  return row;
}

std::optional<QVariantMap> QVDatabaseCursor::nextRowAsDictionary() {
  if (m_columnCount == 0) return std::nullopt;
  const auto row = nextRowAsArray();
  if (!row) return std::nullopt;
  QVariantMap dictionary;
  for (int i = 0; i < m_columnCount; ++i)
    dictionary.insert(m_columnNames[i], row->at(i));
  return dictionary;
}

const QList<QVariantMap> &QVDatabaseCursor::results() {
  if (!m_results) {
    m_results.emplace();
    while (auto row = nextRowAsDictionary())
      m_results->append(std::move(*row));
  }
  return *m_results;
}

bool QVDatabaseCursor::close() {
  if (m_closed) return true;
  // SQLite frees the statement whatever finalize answers (a failed last step makes it answer that
  // step's error), so the cursor is closed either way; keeping it open would finalize it twice.
  const int result = sqlite3_finalize(m_statement);
  m_closed = true;
  m_statement = nullptr;
  if (result != SQLITE_OK && result != SQLITE_DONE) {
    NSLogString(QStringLiteral("%1 sqlite3 error: %2").arg(QLatin1String("-[QVDatabaseCursor close]")).arg(result));
  }
  return true;
}

bool QVDatabaseCursor::reset() {
  if (m_closed) return false;
  // Reset answers the error of a failed last step although it did rewind; the bindings are
  // cleared in every case so that no value of an earlier run is left behind.
  const int resetResult = sqlite3_reset(m_statement);
  const int clearResult = sqlite3_clear_bindings(m_statement);
  const int result = resetResult == SQLITE_OK || resetResult == SQLITE_DONE ? clearResult : resetResult;
  if (result == SQLITE_OK || result == SQLITE_DONE) return true;
  NSLogString(QStringLiteral("%1 sqlite3 error: %2").arg(QLatin1String("-[QVDatabaseCursor reset]")).arg(result));
  return false;
}

#pragma once
// A forward-only reader over one prepared SQLite statement, converting each row into values:
// integers as qlonglong, floats as double, text as QString, dates as NSDate, blobs as QByteArray
// and SQL NULL as NSNull.

#include "Foundation/NSObjCRuntime.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3_stmt;
class QVDatabaseHandle;

// Column type names. A cursor hands out references to these very objects.
extern const QString QVDatabaseTypeInteger;           // "integer"
extern const QString QVDatabaseTypeFloat;             // "float"
extern const QString QVDatabaseTypeText;              // "text"
extern const QString QVDatabaseTypeDate;              // "date"
extern const QString QVDatabaseTypeBlob;              // "blob"
extern const QString QVDatabaseTypeNull;              // "null"
extern const QString QVDatabaseTypeUndeclared;        // "undeclared"
extern const QString QVDatabaseTypeIntegerPrimaryKey; // "integer primary key", for table definitions

class QVDatabaseCursor {
public:
  // Takes ownership of the statement.
  explicit QVDatabaseCursor(sqlite3_stmt *statement);
  ~QVDatabaseCursor();
  QVDatabaseCursor(const QVDatabaseCursor &) = delete;
  QVDatabaseCursor &operator=(const QVDatabaseCursor &) = delete;

  // Prepares the text on the handle's connection; empty when it cannot be prepared. The cursor
  // belongs to the calling thread.
  static std::unique_ptr<QVDatabaseCursor> cursorWithQuery(const QString &sql, const QVDatabaseHandle &handle);

  // The next row in column order; empty at the end of the rows or on a step error.
  std::optional<QVariantList> nextRowAsArray();
  // The next row by column name; empty without columns or at the end.
  std::optional<QVariantMap> nextRowAsDictionary();
  // All remaining rows; the first call reads them, later calls answer the same list.
  const QList<QVariantMap> &results();
  NSInteger rowCount() { return results().size(); }

  int columnCount() const { return m_columnCount; }
  QString columnNameAtIndex(int index) const;
  const QString &columnTypeAtIndex(int index) const;
  sqlite3_stmt *statement() const { return m_statement; }

  [[nodiscard]] bool close();
  // Rewinds the statement and clears its bindings.
  [[nodiscard]] bool reset();

  // The type of the current row's value in the column, by its storage class.
  const QString &_undeclaredTypeForColumnIndex(int index) const;

private:
  QVariant valueAtColumn(int index, const QString &type) const;

  sqlite3_stmt *m_statement = nullptr;
  int m_columnCount = 0;
  std::vector<QString> m_columnNames;
  std::vector<const QString *> m_columnTypes;
  std::optional<QList<QVariantMap>> m_results;
  bool m_closed = false;
};

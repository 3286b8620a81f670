#pragma once
// Small named properties (schema version, recorded size, last open) kept in a table named admin
// inside the database they describe. Every SQLite failure surfaces as the handle's statement
// exception; the table catches none.

#include "Database/QVDatabaseHandle.h"
#include "Foundation/NSDate.h"

#include <optional>

class QVAdminTable {
public:
  // Keeps the handle (which must outlive the table) and creates the table when missing. Raises the
  // statement exception when that fails.
  explicit QVAdminTable(QVDatabaseHandle &handle);

  // A QByteArray goes to blobValue, a number to intValue, a QString or an NSDate to stringValue. A
  // null domain stores the property without one; an update without a domain changes the key's rows
  // in every domain.
  void setProperty(const QVariant &value, const QString &key, const QString &domain = QString());

  // The value of the first matching row; NSNull when that row holds no value of this kind; an
  // invalid QVariant when no row matches. Without a domain the key matches in any domain.
  QVariant numberValueForKey(const QString &key, const QString &domain = QString());
  QVariant stringValueForKey(const QString &key, const QString &domain = QString());
  QVariant blobValueForKey(const QString &key, const QString &domain = QString());

  NSInteger databaseVersion();
  bool hasDatabaseVersion();
  void setDatabaseVersion(NSInteger version);
  // Empty means now. Stored as single-precision seconds since the reference date.
  void setLastAccessDate(std::optional<NSDate> date = std::nullopt);
  NSDate lastAccessDate();

private:
  QVariant valueForKey(const char *column, const QString &key, const QString &domain);
  NSInteger countForKey(const QString &key, const QString &domain);

  QVDatabaseHandle &m_handle;
};

#include "Database/QVAdminTable.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"

namespace {
const QString kVersion = QStringLiteral("version");
const QString kDatabase = QStringLiteral("database");
const QString kLastAccessDate = QStringLiteral("lastAccessDate");

// The column a value of this kind is stored in; null for a kind that has none.
QString columnForValue(const QVariant &value) {
  const int type = value.metaType().id();
  if (type == QMetaType::QByteArray) return QStringLiteral("blobValue");
  if (NSNumber::isNumber(value)) return QStringLiteral("intValue");
  if (type == QMetaType::QString || value.metaType() == QMetaType::fromType<NSDate>()) {
    return QStringLiteral("stringValue");
  }
  return {};
}

QVariant firstValue(const QVariantList &rows) {
  if (rows.isEmpty()) return {};
  const QVariantList row = rows.first().toList();
  return row.isEmpty() ? QVariant() : row.first();
}
} // namespace

QVAdminTable::QVAdminTable(QVDatabaseHandle &handle) : m_handle(handle) {
  (void)m_handle.runStatement(
      QStringLiteral("create table if not exists admin (pk %1, domain %2, key %3, stringValue %4, intValue %5, "
                     "blobValue %6)")
          .arg(QVDatabaseTypeIntegerPrimaryKey, QVDatabaseTypeText, QVDatabaseTypeText, QVDatabaseTypeText,
               QVDatabaseTypeInteger, QVDatabaseTypeBlob));
}

NSInteger QVAdminTable::countForKey(const QString &key, const QString &domain) {
  const QVariantList rows =
      domain.isNull()
          ? m_handle.arrayForQuery(QStringLiteral("select count(*) from admin where key = ?"), {key}, true)
          : m_handle.arrayForQuery(QStringLiteral("select count(*) from admin where key = ? and domain = ?"),
                                   {key, domain}, true);
  return firstValue(rows).toLongLong();
}

void QVAdminTable::setProperty(const QVariant &value, const QString &key, const QString &domain) {
  const NSInteger count = countForKey(key, domain);
  const QString column = columnForValue(value);
  if (column.isNull()) {
    NSException::raise(QVDatabaseHandle::statementExceptionName(),
                       QStringLiteral("no column for a value of type %1").arg(QLatin1String(value.typeName())));
  }
  bool ok;
  if (count == 0) {
    ok = domain.isNull()
             ? m_handle.runStatement(QStringLiteral("insert into admin (key, %1) values (?,?)").arg(column),
                                     {key, value})
             : m_handle.runStatement(QStringLiteral("insert into admin (key, domain, %1) values (?,?,?)").arg(column),
                                     {key, domain, value});
  } else {
    ok = domain.isNull()
             ? m_handle.runStatement(QStringLiteral("update admin set %1 = ? where key = ?").arg(column), {value, key})
             : m_handle.runStatement(QStringLiteral("update admin set %1 = ? where key = ? and domain = ?").arg(column),
                                     {value, key, domain});
  }
  (void)ok; // a failure has raised
}

QVariant QVAdminTable::valueForKey(const char *column, const QString &key, const QString &domain) {
  const QString base = QStringLiteral("select %1 from admin where key = ?").arg(QLatin1String(column));
  const QVariantList rows = domain.isNull()
                                ? m_handle.arrayForQuery(base, {key}, true)
                                : m_handle.arrayForQuery(base + QStringLiteral(" and domain = ?"), {key, domain}, true);
  return firstValue(rows);
}

QVariant QVAdminTable::numberValueForKey(const QString &key, const QString &domain) {
  return valueForKey("intValue", key, domain);
}

QVariant QVAdminTable::stringValueForKey(const QString &key, const QString &domain) {
  return valueForKey("stringValue", key, domain);
}

QVariant QVAdminTable::blobValueForKey(const QString &key, const QString &domain) {
  return valueForKey("blobValue", key, domain);
}

NSInteger QVAdminTable::databaseVersion() {
  const QVariantList rows = m_handle.arrayForQuery(
      QStringLiteral("select intValue from admin where key = ? and domain = ?"), {kVersion, kDatabase});
  if (rows.isEmpty()) return 0;
  return rows.first().toMap().value(QStringLiteral("intValue")).toLongLong();
}

bool QVAdminTable::hasDatabaseVersion() { return countForKey(kVersion, kDatabase) > 0; }

void QVAdminTable::setDatabaseVersion(NSInteger version) {
  setProperty(QVariant(qlonglong(version)), kVersion, kDatabase);
}

void QVAdminTable::setLastAccessDate(std::optional<NSDate> date) {
  const NSDate when = date.value_or(NSDate::date());
  setProperty(QVariant(float(when.timeIntervalSinceReferenceDate())), kLastAccessDate, kDatabase);
}

NSDate QVAdminTable::lastAccessDate() {
  const QVariant value = numberValueForKey(kLastAccessDate, kDatabase);
  return NSDate(double(value.toFloat()));
}

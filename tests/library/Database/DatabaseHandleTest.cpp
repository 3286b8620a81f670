#include "LumoraTest.h"

#include "Database/QVAdminTable.h"
#include "Database/QVDatabaseHandle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"

#include <QFile>

#include <sqlite3.h>

using namespace lumora::test;

namespace {

class DatabaseHandleTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    handle = QVDatabaseHandle::handleWithPath(dataDir() + QStringLiteral("/test.db"));
    ASSERT_TRUE(handle);
  }
  void run(const char *sql, const QVariantList &arguments = {}) {
    ASSERT_TRUE(handle->runStatement(QString::fromUtf8(sql), arguments));
  }
  QVariantList firstRow(const char *sql, const QVariantList &arguments = {}) {
    const QVariantList rows = handle->arrayForQuery(QString::fromUtf8(sql), arguments, true);
    return rows.isEmpty() ? QVariantList() : rows.first().toList();
  }
  std::shared_ptr<QVDatabaseHandle> handle;
};

struct BindCase {
  const char *name;
  QVariant argument;
  const char *storage; // SQLite's typeof
  QVariant value;      // read back through a column of undeclared type
};

TEST_F(DatabaseHandleTest, BindsEachValueKindByItsClassAndTypeEncoding) {
  const BindCase cases[] = {
      {"string", QStringLiteral("héllo"), "text", QStringLiteral("héllo")},
      {"date", QVariant::fromValue(NSDate(12.5)), "real", 12.5},
      {"bool YES", true, "integer", qlonglong(1)},
      {"bool NO", false, "integer", qlonglong(0)},
      {"char 'A' (c)", QVariant::fromValue<char>('A'), "integer", qlonglong(1)},
      {"int (i)", QVariant::fromValue<int>(-7), "integer", qlonglong(-7)},
      {"long long (q)", QVariant::fromValue<qlonglong>(1LL << 40), "integer", qlonglong(1LL << 40)},
      {"float (f)", QVariant::fromValue<float>(1.5f), "real", 1.5},
      {"double (d)", QVariant::fromValue<double>(2.25), "real", 2.25},
      {"short (s) binds nothing", QVariant::fromValue<short>(3), "null", NSNull::null()},
      {"long (l) binds nothing", QVariant::fromValue<long>(4), "null", NSNull::null()},
      {"unsigned (I) binds nothing", QVariant::fromValue<unsigned>(5), "null", NSNull::null()},
      {"data", QByteArray("\x00\x01", 2), "blob", QByteArray("\x00\x01", 2)},
      {"null", NSNull::null(), "null", NSNull::null()},
      {"dictionary binds nothing", QVariantMap{{QStringLiteral("a"), 1}}, "null", NSNull::null()},
      {"nil binds nothing", QVariant(), "null", NSNull::null()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QVariantList row = firstRow("select typeof(?1), ?1", {c.argument});
    ASSERT_EQ(row.size(), 2);
    EXPECT_EQ(row[0].toString(), QLatin1String(c.storage));
    EXPECT_EQ(row[1].metaType(), c.value.metaType());
    EXPECT_EQ(row[1], c.value);
  }
}

TEST_F(DatabaseHandleTest, DeclaredTypesChooseTheConversion) {
  run("create table t (a integer primary key, b DATETIME, c VARCHAR(40), d DECIMAL, e decimal(10,2), f REAL, "
      "g blob, h FLOAT, i timestamp, j something)");
  run("insert into t values (?,?,?,?,?,?,?,?,?,?)",
      {qlonglong(3), QVariant::fromValue(NSDate(100.25)), QStringLiteral("x"), qlonglong(2), QStringLiteral("7"), 1.5,
       QByteArray("b"), qlonglong(4), 8.0, qlonglong(9)});
  auto cursor =
      QVDatabaseCursor::cursorWithQuery(QStringLiteral("select a, b, c, d, e, f, g, h, i, j, a + 1 from t"), *handle);
  ASSERT_TRUE(cursor);
  const QString *expectedTypes[] = {&QVDatabaseTypeInteger,    &QVDatabaseTypeDate,       &QVDatabaseTypeText,
                                    &QVDatabaseTypeFloat,      &QVDatabaseTypeUndeclared, &QVDatabaseTypeFloat,
                                    &QVDatabaseTypeBlob,       &QVDatabaseTypeFloat,      &QVDatabaseTypeDate,
                                    &QVDatabaseTypeUndeclared, &QVDatabaseTypeUndeclared};
  ASSERT_EQ(cursor->columnCount(), 11);
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(&cursor->columnTypeAtIndex(i), expectedTypes[i]) << i;
  const auto row = cursor->nextRowAsArray();
  ASSERT_TRUE(row);
  const QVariantList expected = {qlonglong(3), QVariant::fromValue(NSDate(100.25)), QStringLiteral("x"), 2.0,
                                 // decimal(10,2) has numeric affinity: "7" is stored as an integer
                                 qlonglong(7), 1.5, QByteArray("b"), 4.0, QVariant::fromValue(NSDate(8.0)),
                                 qlonglong(9), qlonglong(4)};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ((*row)[i].metaType(), expected[i].metaType()) << i;
    EXPECT_EQ((*row)[i], expected[i]) << i;
  }
  EXPECT_FALSE(cursor->nextRowAsArray());
  EXPECT_TRUE(cursor->close());
  EXPECT_TRUE(cursor->close());
  EXPECT_FALSE(cursor->reset());
}

TEST_F(DatabaseHandleTest, QueriesAnswerRowsAndEmptyResults) {
  run("create table t (k text, v integer)");
  run("insert into t values (?, ?)", {QStringLiteral("a"), 1});
  run("insert into t values (?, ?)", {NSNull::null(), 2});
  const QVariantList dictionaries = handle->arrayForQuery(QStringLiteral("select k, v from t order by v"), {});
  ASSERT_EQ(dictionaries.size(), 2);
  EXPECT_EQ(dictionaries[0].toMap(),
            (QVariantMap{{QStringLiteral("k"), QStringLiteral("a")}, {QStringLiteral("v"), qlonglong(1)}}));
  EXPECT_TRUE(NSNull::isNull(dictionaries[1].toMap().value(QStringLiteral("k"))));
  // NSNull reads as zero where a number is expected.
  EXPECT_EQ(dictionaries[1].toMap().value(QStringLiteral("k")).toLongLong(), 0);
  EXPECT_EQ(dictionaries[1].toMap().value(QStringLiteral("k")).toDouble(), 0.0);

  const QVariantList keys = handle->stringColumnDataForQuery(QStringLiteral("select k from t order by v"));
  ASSERT_EQ(keys.size(), 2);
  EXPECT_EQ(keys[0], QVariant(QStringLiteral("a")));
  EXPECT_TRUE(NSNull::isNull(keys[1]));

  EXPECT_TRUE(handle->arrayForQuery(QStringLiteral("select k from t where v > 5"), {}, true).isEmpty());
  EXPECT_TRUE(handle->stringColumnDataForQuery(QStringLiteral("select k from t where v > ?"), {5}).isEmpty());

  const QVariantList tables = handle->tableNames();
  ASSERT_EQ(tables.size(), 1);
  EXPECT_EQ(tables[0].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("t"));
  const QVariantList columns = handle->columnInfoForTable(QStringLiteral("t"));
  ASSERT_EQ(columns.size(), 2);
  EXPECT_EQ(columns[1].toMap().value(QStringLiteral("type")).toString().toLower(), QStringLiteral("integer"));
  EXPECT_TRUE(handle->columnInfoForTable(QStringLiteral("t\"); drop table t; --")).isEmpty());
  EXPECT_EQ(handle->tableNames().size(), 1);
  EXPECT_TRUE(handle->version().startsWith(QStringLiteral("sqlite3 library version: 3.")));
}

TEST_F(DatabaseHandleTest, CachedQueryIsRewoundAndClearedBetweenRuns) {
  const QString sql = QStringLiteral("select ?1, ?2");
  EXPECT_EQ(handle->arrayForQuery(sql, {1, 2}, true).value(0).toList(), (QVariantList{qlonglong(1), qlonglong(2)}));
  QVDatabaseCursor *first = nullptr;
  QVDatabaseCursor *second = nullptr;
  first = handle->_cursorForQuery(sql, {});
  (void)first->reset();
  const QVariantList row = handle->arrayForQuery(sql, {5}, true).value(0).toList();
  ASSERT_EQ(row.size(), 2);
  EXPECT_EQ(row[0], QVariant(qlonglong(5)));
  EXPECT_TRUE(NSNull::isNull(row[1])); // nothing left of the first run's arguments
  second = handle->_cursorForQuery(sql, {});
  (void)second->reset();
  EXPECT_EQ(first, second);
}

TEST_F(DatabaseHandleTest, FailuresRaiseTheStatementExceptionAfterOneLine) {
  testing::internal::CaptureStdout();
  try {
    (void)handle->runStatement(QStringLiteral("selec 1"));
    ADD_FAILURE() << "no exception";
  } catch (const NSException &exception) {
    EXPECT_EQ(exception.name(), QStringLiteral("QVDatabaseHandleStatementException"));
    EXPECT_EQ(exception.reason(), QStringLiteral("near \"selec\": syntax error"));
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "-[QVDatabaseHandle runStatement:arguments:]: Could not run statement near \"selec\": syntax error\n");

  // A refused query is reported inside the queue, then again to the caller.
  testing::internal::CaptureStdout();
  EXPECT_THROW(handle->arrayForQuery(QStringLiteral("select * from missing"), {}, true), NSException);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "-[QVDatabaseHandle _cursorForQuery:withArguments:]: Could not run statement no such table: missing\n"
            "-[QVDatabaseHandle arrayForQuery:arguments:rawRows:]: Could not run statement no such table: missing\n");

  testing::internal::CaptureStdout();
  EXPECT_THROW(handle->stringColumnDataForQuery(QStringLiteral("select * from missing")), NSException);
  EXPECT_THROW((void)handle->_stringRowsForQuery(QStringLiteral("nonsense")), NSException);
  (void)testing::internal::GetCapturedStdout();

  // The queue is free again.
  EXPECT_TRUE(handle->runStatement(QStringLiteral("create table ok (a)")));
}

TEST_F(DatabaseHandleTest, ConstraintFailureDuringStepIsReported) {
  run("create table u (a integer unique)");
  run("insert into u values (1)");
  testing::internal::CaptureStdout();
  EXPECT_THROW((void)handle->runStatement(QStringLiteral("insert into u values (?)"), {1}), NSException);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("UNIQUE constraint failed"), std::string::npos);
}

TEST_F(DatabaseHandleTest, DeclaredNullColumnWithValueHasNoConversion) {
  run("create table n (a nullable)"); // declared type beginning with "null"
  run("insert into n values (1)");
  testing::internal::CaptureStdout();
  bool thrown = false;
  try {
    (void)handle->arrayForQuery(QStringLiteral("select a from n"), {}, true);
  } catch (const NSException &) {
    thrown = true;
  }
  (void)testing::internal::GetCapturedStdout();
  EXPECT_TRUE(thrown);
  EXPECT_EQ(firstRow("select count(*) from n").value(0), QVariant(qlonglong(1)));
}

TEST_F(DatabaseHandleTest, QuestionMarkLists) {
  EXPECT_TRUE(QVDatabaseHandle::questionMarkListForCollection(QVariantList()).isNull());
  EXPECT_EQ(QVDatabaseHandle::questionMarkListForCollection(1), QStringLiteral("(?)"));
  EXPECT_EQ(QVDatabaseHandle::questionMarkListForCollection(2), QStringLiteral("(?,?)"));
  EXPECT_EQ(QVDatabaseHandle::questionMarkListForCollection(QVariantList{1, 2, 3}), QStringLiteral("(?,?,?)"));
}

TEST_F(DatabaseHandleTest, IntegrityCheckAnswersNoForAFileOfRandomBytes) {
  EXPECT_TRUE(handle->passesIntegrityCheck());
  const QString path = dataDir() + QStringLiteral("/random.db");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QByteArray bytes(8192, '\0');
  for (int i = 0; i < bytes.size(); ++i)
    bytes[i] = char((i * 7919 + 13) % 251);
  file.write(bytes);
  file.close();
  auto random = QVDatabaseHandle::handleWithPath(path);
  ASSERT_TRUE(random);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(random->passesIntegrityCheck());
  (void)testing::internal::GetCapturedStdout();
}

TEST_F(DatabaseHandleTest, UnopenablePathGivesNoHandle) {
  EXPECT_FALSE(QVDatabaseHandle::handleWithPath(dataDir() + QStringLiteral("/no/such/dir/x.db")));
}

class AdminTableTest : public DatabaseHandleTest {};

TEST_F(AdminTableTest, VersionOfAFreshFileAndItsUpdate) {
  QVAdminTable admin(*handle);
  EXPECT_FALSE(admin.hasDatabaseVersion());
  EXPECT_EQ(admin.databaseVersion(), 0);
  admin.setDatabaseVersion(2);
  EXPECT_TRUE(admin.hasDatabaseVersion());
  EXPECT_EQ(admin.databaseVersion(), 2);
  admin.setDatabaseVersion(3);
  EXPECT_EQ(admin.databaseVersion(), 3);
  EXPECT_EQ(firstRow("select count(*) from admin").value(0), QVariant(qlonglong(1)));

  // A second table on the same file leaves the rows alone.
  QVAdminTable again(*handle);
  EXPECT_EQ(again.databaseVersion(), 3);
}

TEST_F(AdminTableTest, PropertiesByKindAndDomain) {
  QVAdminTable admin(*handle);
  admin.setProperty(QStringLiteral("text"), QStringLiteral("s"), QStringLiteral("d"));
  admin.setProperty(QByteArray("\x01\x02"), QStringLiteral("b"), QStringLiteral("d"));
  admin.setProperty(qlonglong(42), QStringLiteral("plain"));

  EXPECT_EQ(admin.stringValueForKey(QStringLiteral("s"), QStringLiteral("d")), QVariant(QStringLiteral("text")));
  EXPECT_TRUE(NSNull::isNull(admin.numberValueForKey(QStringLiteral("s"), QStringLiteral("d"))));
  EXPECT_FALSE(admin.numberValueForKey(QStringLiteral("missing"), QStringLiteral("d")).isValid());
  EXPECT_EQ(admin.blobValueForKey(QStringLiteral("b")), QVariant(QByteArray("\x01\x02")));

  // Stored without a domain: found without one, not with one.
  EXPECT_EQ(admin.numberValueForKey(QStringLiteral("plain")), QVariant(qlonglong(42)));
  EXPECT_FALSE(admin.numberValueForKey(QStringLiteral("plain"), QStringLiteral("d")).isValid());

  // A date goes into the text column as its seconds.
  admin.setProperty(QVariant::fromValue(NSDate(5.5)), QStringLiteral("when"), QStringLiteral("d"));
  EXPECT_EQ(admin.stringValueForKey(QStringLiteral("when"), QStringLiteral("d")).toString(), QStringLiteral("5.5"));

  testing::internal::CaptureStdout();
  EXPECT_THROW(admin.setProperty(QVariantList{}, QStringLiteral("x")), NSException);
  (void)testing::internal::GetCapturedStdout();
}

TEST_F(AdminTableTest, LastAccessDateDefaultsToNow) {
  QVAdminTable admin(*handle);
  admin.setLastAccessDate();
  EXPECT_EQ(admin.lastAccessDate().timeIntervalSinceReferenceDate(), double(float(kVirtualStart)));
  admin.setLastAccessDate(NSDate(1024.0));
  EXPECT_EQ(admin.lastAccessDate().timeIntervalSinceReferenceDate(), 1024.0);
}

} // namespace
